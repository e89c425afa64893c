<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>QObject</name>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Memoria insufficiente durante la creazione di un'immagine.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Sembra che non ci sia abbastanza memoria utilizzabile.
Puoi lavorare con immagini più piccole o usare una versione a 64 bit di questo programma per evitare il problema. %1 %2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Lingua dell'applicazione cambiata</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>La lingua dell'applicazione è stata cambiata.
È necessario riavviare l'applicazione per usare la nuova lingua.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Continua a lavorare</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Esci ora</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Errore fatale</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha riscontrato un errore fatale e deve essere chiuso:
%2</translation>
    </message>
</context>
<context>
    <name>lv::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Registro dell'applicazione</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Salva su disco</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Svuota registro</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Rapporto di rete</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Impossibile salvare il registro dell'applicazione</translation>
    </message>
    <message>
        <source>Can't save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossibile salvare il registro dell'applicazione in
%1

Potresti non avere i permessi di scrittura o il disco potrebbe essere pieno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossibile scrivere il registro completo dell'applicazione in
%1

È stato possibile scrivere solo %2/%3 byte. Il disco potrebbe essere pieno.</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Registro dell'applicazione salvato</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Il registro dell'applicazione è stato salvato in
%1</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Svuota il registro dell'applicazione</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Vuoi davvero svuotare il registro dell'applicazione?</translation>
    </message>
</context>
<context>
    <name>lv::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Informazioni sulle librerie di terze parti</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utilizza le seguenti librerie open source e/o di terze parti:</translation>
    </message>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.</source>
        <translation>Questo software si collega dinamicamente a Qt, distribuito con licenza LGPL.</translation>
    </message>
    <message>
        <source>The source code for Qt SDK can be found at %1.</source>
        <translation>Il codice sorgente dell'SDK di Qt si trova su %1.</translation>
    </message>
</context>
<context>
    <name>lv::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versione:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Sito web:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Fai clic qui per le informazioni sulle librerie di terze parti</translation>
    </message>
</context>
<context>
    <name>lv::navigator_zoom_widget</name>
    <message>
        <source>Change the viewport zoom level to the selected percentage</source>
        <translation>Imposta lo zoom della vista sulla percentuale scelta</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Imposta lo zoom della vista al 100%
(ogni pixel dell'immagine occupa un pixel dello schermo, "1:1")</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Button in Navigator panel</comment>
        <translation>Adatta</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Adatta l'immagine alla vista</translation>
    </message>
    <message>
        <source>Move to change the viewport zoom level</source>
        <translation>Sposta per cambiare lo zoom della vista</translation>
    </message>
    <message>
        <source>Change the background brightness of the viewport</source>
        <translation>Cambia la luminosità dello sfondo della vista</translation>
    </message>
    <message>
        <source>Open the external view.
The external view is a window that mirrors the viewport. It can be used e.g. to display a preview to the customer.</source>
        <translation>Apri la vista esterna.
La vista esterna è una finestra che replica la vista. Può servire ad esempio per mostrare un'anteprima al cliente.</translation>
    </message>
</context>
<context>
    <name>lv::navigator_zoom_widget_2</name>
    <message>
        <source>Navigation</source>
        <translation>Navigazione</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Button in Navigator panel</comment>
        <translation>Adatta</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Adatta l'immagine alla vista</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Imposta lo zoom della vista al 100%
(ogni pixel dell'immagine occupa un pixel dello schermo, "1:1")</translation>
    </message>
</context>
<context>
    <name>lv::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Alterna la visualizzazione tra immagine originale e modificata.
Il tasto sinistro del mouse la mostra finché è premuto, il tasto destro alterna la vista.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Prova a leggere un'immagine dagli appunti.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Carica l'immagine precedente nella cartella dell'immagine caricata.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Apre una finestra per caricare un file.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Carica l'immagine successiva nella cartella dell'immagine caricata.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Apre una finestra per salvare l'immagine.</translation>
    </message>
    <message>
        <source>Could not load image</source>
        <translation>Impossibile caricare l'immagine</translation>
    </message>
    <message>
        <source>The file "%1" could not be read as an image.</source>
        <translation>Il file "%1" non può essere letto come immagine.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Tutti i file immagine supportati</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Seleziona un file da aprire</translation>
    </message>
</context>
<context>
    <name>process_wait_progress</name>
    <message>
        <source>Loading image</source>
        <translation>Caricamento dell'immagine</translation>
    </message>
    <message>
        <source>Loading &quot;%1&quot;…</source>
        <translation>Caricamento di «%1»…</translation>
    </message>
    <message>
        <source>Saving image</source>
        <translation>Salvataggio dell'immagine</translation>
    </message>
    <message>
        <source>Saving &quot;%1&quot;…</source>
        <translation>Salvataggio di «%1»…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
</context>
</TS>
