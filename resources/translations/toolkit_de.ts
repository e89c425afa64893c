<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QObject</name>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Nicht genügend Arbeitsspeicher beim Anlegen eines Bildes.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Es scheint nicht genügend nutzbarer Arbeitsspeicher vorhanden zu sein.
Sie können mit kleineren Bildern arbeiten oder eine 64-Bit-Version dieses Programms verwenden, um dieses Problem zu vermeiden. %1 %2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Sprache der Anwendung geändert</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>Die Sprache der Anwendung wurde geändert.
Die Anwendung muss neu gestartet werden, um die neue Sprache zu verwenden.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Weiterarbeiten</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Jetzt beenden</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Schwerwiegender Fehler</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 hat einen schwerwiegenden Fehler festgestellt und muss beendet werden:
%2</translation>
    </message>
</context>
<context>
    <name>lv::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Anwendungsprotokoll</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Auf Festplatte speichern</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Protokoll leeren</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Netzwerkbericht</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Anwendungsprotokoll konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Can't save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Das Anwendungsprotokoll kann nicht gespeichert werden unter
%1

Möglicherweise fehlt die Schreibberechtigung oder der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Das Anwendungsprotokoll konnte nicht vollständig geschrieben werden nach
%1

Nur %2/%3 Bytes konnten geschrieben werden. Der Datenträger ist möglicherweise voll.</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Anwendungsprotokoll gespeichert</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Das Anwendungsprotokoll wurde gespeichert unter
%1</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Anwendungsprotokoll leeren</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Möchten Sie das Anwendungsprotokoll wirklich leeren?</translation>
    </message>
</context>
<context>
    <name>lv::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Über Bibliotheken von Drittanbietern</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 verwendet die folgenden Open-Source- und/oder Drittanbieter-Bibliotheken:</translation>
    </message>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.</source>
        <translation>Diese Software bindet Qt dynamisch ein, das unter der LGPL-Lizenz steht.</translation>
    </message>
    <message>
        <source>The source code for Qt SDK can be found at %1.</source>
        <translation>Der Quellcode des Qt SDK ist unter %1 zu finden.</translation>
    </message>
</context>
<context>
    <name>lv::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Webseite:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Hier klicken für Informationen zu Drittanbieter-Bibliotheken</translation>
    </message>
</context>
<context>
    <name>lv::navigator_zoom_widget</name>
    <message>
        <source>Change the viewport zoom level to the selected percentage</source>
        <translation>Zoomstufe der Ansicht auf den gewählten Prozentwert setzen</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Zoomstufe der Ansicht auf 100% setzen
(jedes Bildpixel hat die Größe eines Bildschirmpixels, „1:1“)</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Button in Navigator panel</comment>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Bild in die Ansicht einpassen</translation>
    </message>
    <message>
        <source>Move to change the viewport zoom level</source>
        <translation>Verschieben, um die Zoomstufe der Ansicht zu ändern</translation>
    </message>
    <message>
        <source>Change the background brightness of the viewport</source>
        <translation>Hintergrundhelligkeit der Ansicht ändern</translation>
    </message>
    <message>
        <source>Open the external view.
The external view is a window that mirrors the viewport. It can be used e.g. to display a preview to the customer.</source>
        <translation>Externe Ansicht öffnen.
Die externe Ansicht ist ein Fenster, das die Ansicht spiegelt. Sie kann z. B. verwendet werden, um dem Kunden eine Vorschau zu zeigen.</translation>
    </message>
</context>
<context>
    <name>lv::navigator_zoom_widget_2</name>
    <message>
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Button in Navigator panel</comment>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Bild in die Ansicht einpassen</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Zoomstufe der Ansicht auf 100% setzen
(jedes Bildpixel hat die Größe eines Bildschirmpixels, „1:1“)</translation>
    </message>
</context>
<context>
    <name>lv::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Schaltet die Anzeige zwischen Original und bearbeitetem Bild um.
Die linke Maustaste zeigt es nur, solange sie gedrückt ist, die rechte Maustaste schaltet die Ansicht um.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Versucht, ein Bild aus der Zwischenablage zu lesen.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Lädt das vorherige Bild im Ordner des aktuell geladenen Bildes.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Öffnet einen Dialog zum Laden einer Datei.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Lädt das nächste Bild im Ordner des aktuell geladenen Bildes.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Öffnet einen Dialog zum Speichern des Bildes.</translation>
    </message>
    <message>
        <source>Could not load image</source>
        <translation>Bild konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>The file "%1" could not be read as an image.</source>
        <translation>Die Datei „%1“ konnte nicht als Bild gelesen werden.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Alle unterstützten Bilddateien</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Bitte eine Datei zum Öffnen auswählen</translation>
    </message>
</context>
<context>
    <name>process_wait_progress</name>
    <message>
        <source>Loading image</source>
        <translation>Bild wird geladen</translation>
    </message>
    <message>
        <source>Loading &quot;%1&quot;…</source>
        <translation>„%1“ wird geladen…</translation>
    </message>
    <message>
        <source>Saving image</source>
        <translation>Bild wird gespeichert</translation>
    </message>
    <message>
        <source>Saving &quot;%1&quot;…</source>
        <translation>„%1“ wird gespeichert…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
