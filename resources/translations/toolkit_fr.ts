<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>QObject</name>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Mémoire insuffisante lors de la création d'une image.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Il semble que la mémoire utilisable soit insuffisante.
Vous pouvez travailler avec des images plus petites ou utiliser une version 64 bits de ce programme pour éviter ce problème. %1 %2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Langue de l'application modifiée</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>La langue de l'application a été modifiée.
L'application doit être redémarrée pour utiliser la nouvelle langue.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Continuer à travailler</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Quitter maintenant</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Erreur fatale</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 a rencontré une erreur fatale et doit être fermé :
%2</translation>
    </message>
</context>
<context>
    <name>lv::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Journal de l'application</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Enregistrer sur le disque</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Vider le journal</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Rapport réseau</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Impossible d'enregistrer le journal de l'application</translation>
    </message>
    <message>
        <source>Can't save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossible d'enregistrer le journal de l'application dans
%1

Vous n'avez peut-être pas le droit d'écriture ou le disque est peut-être plein.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossible d'écrire le journal complet de l'application dans
%1

Seuls %2/%3 octets ont pu être écrits. Le disque est peut-être plein.</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Journal de l'application enregistré</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Le journal de l'application a été enregistré dans
%1</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Vider le journal de l'application</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Voulez-vous vraiment vider le journal de l'application ?</translation>
    </message>
</context>
<context>
    <name>lv::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>À propos des bibliothèques tierces</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utilise les bibliothèques open source et/ou tierces suivantes :</translation>
    </message>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.</source>
        <translation>Ce logiciel est lié dynamiquement à Qt, distribué sous licence LGPL.</translation>
    </message>
    <message>
        <source>The source code for Qt SDK can be found at %1.</source>
        <translation>Le code source du SDK Qt se trouve sur %1.</translation>
    </message>
</context>
<context>
    <name>lv::dialog_about</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Site web :</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Cliquez ici pour les informations sur les bibliothèques tierces</translation>
    </message>
</context>
<context>
    <name>lv::navigator_zoom_widget</name>
    <message>
        <source>Change the viewport zoom level to the selected percentage</source>
        <translation>Régler le zoom de la vue sur le pourcentage choisi</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Régler le zoom de la vue sur 100 %
(chaque pixel de l'image occupe un pixel de l'écran, « 1:1 »)</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Button in Navigator panel</comment>
        <translation>Ajuster</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Ajuster l'image à la vue</translation>
    </message>
    <message>
        <source>Move to change the viewport zoom level</source>
        <translation>Déplacez pour modifier le zoom de la vue</translation>
    </message>
    <message>
        <source>Change the background brightness of the viewport</source>
        <translation>Modifier la luminosité de l'arrière-plan de la vue</translation>
    </message>
    <message>
        <source>Open the external view.
The external view is a window that mirrors the viewport. It can be used e.g. to display a preview to the customer.</source>
        <translation>Ouvrir la vue externe.
La vue externe est une fenêtre qui reflète la vue. Elle peut servir par exemple à montrer un aperçu au client.</translation>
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
        <translation>Ajuster</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Ajuster l'image à la vue</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Régler le zoom de la vue sur 100 %
(chaque pixel de l'image occupe un pixel de l'écran, « 1:1 »)</translation>
    </message>
</context>
<context>
    <name>lv::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Bascule l'affichage entre l'image d'origine et l'image modifiée.
Le bouton gauche de la souris l'affiche tant qu'il est enfoncé, le bouton droit bascule la vue.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Essaie de lire une image depuis le presse-papiers.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Charge l'image précédente du dossier de l'image chargée.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Ouvre une boîte de dialogue de chargement de fichier.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Charge l'image suivante du dossier de l'image chargée.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Ouvre une boîte de dialogue pour enregistrer l'image.</translation>
    </message>
    <message>
        <source>Could not load image</source>
        <translation>Impossible de charger l'image</translation>
    </message>
    <message>
        <source>The file "%1" could not be read as an image.</source>
        <translation>Le fichier « %1 » n'a pas pu être lu comme image.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Tous les fichiers image pris en charge</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Veuillez choisir un fichier à ouvrir</translation>
    </message>
</context>
<context>
    <name>process_wait_progress</name>
    <message>
        <source>Loading image</source>
        <translation>Chargement de l'image</translation>
    </message>
    <message>
        <source>Loading &quot;%1&quot;…</source>
        <translation>Chargement de « %1 »…</translation>
    </message>
    <message>
        <source>Saving image</source>
        <translation>Enregistrement de l'image</translation>
    </message>
    <message>
        <source>Saving &quot;%1&quot;…</source>
        <translation>Enregistrement de « %1 »…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
</TS>
