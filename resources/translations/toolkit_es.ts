<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>QObject</name>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Memoria insuficiente al crear una imagen.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Parece que no hay suficiente memoria utilizable.
Puede trabajar con imágenes más pequeñas o usar una versión de 64 bits de este programa para evitar este problema. %1 %2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Idioma de la aplicación cambiado</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>Se ha cambiado el idioma de la aplicación.
Es necesario reiniciar la aplicación para usar el nuevo idioma.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Seguir trabajando</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Salir ahora</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Error fatal</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha encontrado un error fatal y debe cerrarse:
%2</translation>
    </message>
</context>
<context>
    <name>lv::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Registro de la aplicación</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Guardar en disco</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Vaciar registro</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Informe de red</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>No se pudo guardar el registro de la aplicación</translation>
    </message>
    <message>
        <source>Can't save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>No se puede guardar el registro de la aplicación en
%1

Puede que no tenga permiso de escritura o que el disco esté lleno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>No se pudo escribir el registro completo de la aplicación en
%1

Solo se pudieron escribir %2/%3 bytes. Puede que el disco esté lleno.</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Registro de la aplicación guardado</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>El registro de la aplicación se guardó en
%1</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Vaciar el registro de la aplicación</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>¿Seguro que desea vaciar el registro de la aplicación?</translation>
    </message>
</context>
<context>
    <name>lv::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Acerca de las bibliotecas de terceros</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utiliza las siguientes bibliotecas de código abierto y/o de terceros:</translation>
    </message>
    <message>
        <source>This software dynamically links to Qt which is licensed under the LGPL license.</source>
        <translation>Este software enlaza dinámicamente con Qt, que se distribuye bajo la licencia LGPL.</translation>
    </message>
    <message>
        <source>The source code for Qt SDK can be found at %1.</source>
        <translation>El código fuente del SDK de Qt se encuentra en %1.</translation>
    </message>
</context>
<context>
    <name>lv::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versión:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Sitio web:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Haga clic aquí para ver información sobre bibliotecas de terceros</translation>
    </message>
</context>
<context>
    <name>lv::navigator_zoom_widget</name>
    <message>
        <source>Change the viewport zoom level to the selected percentage</source>
        <translation>Cambiar el nivel de zoom de la vista al porcentaje seleccionado</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Ajustar el zoom de la vista al 100%
(cada píxel de la imagen ocupa un píxel de pantalla, "1:1")</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Button in Navigator panel</comment>
        <translation>Ajustar</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Ajustar la imagen a la vista</translation>
    </message>
    <message>
        <source>Move to change the viewport zoom level</source>
        <translation>Desplace para cambiar el nivel de zoom de la vista</translation>
    </message>
    <message>
        <source>Change the background brightness of the viewport</source>
        <translation>Cambiar el brillo del fondo de la vista</translation>
    </message>
    <message>
        <source>Open the external view.
The external view is a window that mirrors the viewport. It can be used e.g. to display a preview to the customer.</source>
        <translation>Abrir la vista externa.
La vista externa es una ventana que refleja la vista. Puede usarse, por ejemplo, para mostrar una vista previa al cliente.</translation>
    </message>
</context>
<context>
    <name>lv::navigator_zoom_widget_2</name>
    <message>
        <source>Navigation</source>
        <translation>Navegación</translation>
    </message>
    <message>
        <source>Fit</source>
        <comment>Button in Navigator panel</comment>
        <translation>Ajustar</translation>
    </message>
    <message>
        <source>Fix the image into the viewport</source>
        <translation>Ajustar la imagen a la vista</translation>
    </message>
    <message>
        <source>Set the viewport zoom level to 100%
(each image pixel has the size of a screen pixel, "1:1")</source>
        <translation>Ajustar el zoom de la vista al 100%
(cada píxel de la imagen ocupa un píxel de pantalla, "1:1")</translation>
    </message>
</context>
<context>
    <name>lv::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Alterna la visualización entre la imagen original y la modificada.
El botón izquierdo del ratón la muestra mientras se mantiene pulsado y el derecho alterna la vista.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Intenta leer una imagen del portapapeles.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Carga la imagen anterior de la carpeta de la imagen cargada.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Abre un diálogo para cargar un archivo.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Carga la imagen siguiente de la carpeta de la imagen cargada.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Abre un diálogo para guardar la imagen.</translation>
    </message>
    <message>
        <source>Could not load image</source>
        <translation>No se pudo cargar la imagen</translation>
    </message>
    <message>
        <source>The file "%1" could not be read as an image.</source>
        <translation>El archivo "%1" no se pudo leer como imagen.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Todos los archivos de imagen compatibles</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Seleccione un archivo para abrir</translation>
    </message>
</context>
<context>
    <name>process_wait_progress</name>
    <message>
        <source>Loading image</source>
        <translation>Cargando imagen</translation>
    </message>
    <message>
        <source>Loading &quot;%1&quot;…</source>
        <translation>Cargando «%1»…</translation>
    </message>
    <message>
        <source>Saving image</source>
        <translation>Guardando imagen</translation>
    </message>
    <message>
        <source>Saving &quot;%1&quot;…</source>
        <translation>Guardando «%1»…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
</TS>
