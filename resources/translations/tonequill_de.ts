<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>MainWindow</name>
    <message>
        <source>The Reference and To Match images have different resolutions! They should have the same in the Pixel Difference Mode.</source>
        <translation>Das Referenz- und das To-Match-Bild haben unterschiedliche Auflösungen! Im Pixel-Difference-Modus sollten sie gleich sein.</translation>
    </message>
    <message>
        <source>Match Grey Axis</source>
        <translation>Grauachse angleichen</translation>
    </message>
    <message>
        <source>Keep 0/255</source>
        <translation>0/255 beibehalten</translation>
    </message>
    <message>
        <source>Multi Level WB</source>
        <translation>Mehrstufiger WA</translation>
    </message>
    <message>
        <source>Harmonize Saturation</source>
        <translation>Sättigung harmonisieren</translation>
    </message>
    <message>
        <source>Tonequill</source>
        <translation>Tonequill</translation>
    </message>
    <message>
        <source>Protect Neutrals</source>
        <translation>Neutrale Töne schützen</translation>
    </message>
    <message>
        <source>Saved Colors</source>
        <translation>Gespeicherte Farben</translation>
    </message>
    <message>
        <source>To Match</source>
        <translation>To Match</translation>
    </message>
    <message>
        <source>invert</source>
        <translation>invertieren</translation>
    </message>
    <message>
        <source>x8</source>
        <translation>x8</translation>
    </message>
    <message>
        <source>Hue: %1%</source>
        <translation>Farbton: %1%</translation>
    </message>
    <message>
        <source>Saturation: %1%</source>
        <translation>Sättigung: %1%</translation>
    </message>
    <message>
        <source>Brightness: %1%</source>
        <translation>Helligkeit: %1%</translation>
    </message>
    <message>
        <source>LUT Smoother: %1%</source>
        <translation>LUT-Glättung: %1%</translation>
    </message>
    <message>
        <source>LUT Strength: %1%</source>
        <translation>LUT-Stärke: %1%</translation>
    </message>
    <message>
        <source>Black Point: %1</source>
        <translation>Schwarzpunkt: %1</translation>
    </message>
    <message>
        <source>White Point: %1</source>
        <translation>Weißpunkt: %1</translation>
    </message>
    <message>
        <source>Contrast: %1</source>
        <translation>Kontrast: %1</translation>
    </message>
    <message>
        <source>Chroma: %1</source>
        <translation>Chroma: %1</translation>
    </message>
    <message>
        <source>Luminance: %1</source>
        <translation>Luminanz: %1</translation>
    </message>
    <message>
        <source>Gamma: %1</source>
        <translation>Gamma: %1</translation>
    </message>
    <message>
        <source>Hidden Effects are not Ignored</source>
        <translation>Ausgeblendete Effekte werden nicht ignoriert</translation>
    </message>
    <message>
        <source>The effect of the Log Conversion or Target Matching area is currently hidden (eye icon).
The exported LUT will be exported as is with these effects disabled.</source>
        <translation>Der Effekt des Bereichs Log Conversion oder Target Matching ist derzeit ausgeblendet (Augensymbol).
Die LUT wird so exportiert, wie sie ist, mit diesen Effekten deaktiviert.</translation>
    </message>
    <message>
        <source>Hidden Effects are Ignored</source>
        <translation>Ausgeblendete Effekte werden ignoriert</translation>
    </message>
    <message>
        <source>The effect of the Log Conversion or Target Matching area is currently hidden (eye icon).
The exported LUT ignores this and is exported with the effect on.</source>
        <translation>Der Effekt des Bereichs Log Conversion oder Target Matching ist derzeit ausgeblendet (Augensymbol).
Die exportierte LUT ignoriert dies und wird mit eingeschaltetem Effekt exportiert.</translation>
    </message>
    <message>
        <source>Could not export "%1" as LUT of type %2. You may not have permission to write to that directory.</source>
        <translation>„%1“ konnte nicht als LUT vom Typ %2 exportiert werden. Möglicherweise fehlt die Schreibberechtigung für diesen Ordner.</translation>
    </message>
    <message>
        <source>Export LUT without general color modifications as</source>
        <translation>LUT ohne allgemeine Farbänderungen exportieren als</translation>
    </message>
    <message>
        <source>Could not export Lut</source>
        <translation>LUT konnte nicht exportiert werden</translation>
    </message>
    <message>
        <source>Export LUT with general color modifications as</source>
        <translation>LUT mit allgemeinen Farbänderungen exportieren als</translation>
    </message>
    <message>
        <source>Could not export filter as Lut</source>
        <translation>Filter konnte nicht als LUT exportiert werden</translation>
    </message>
    <message>
        <source>Export as</source>
        <translation>Exportieren als</translation>
    </message>
</context>
<context>
    <name>named_file</name>
    <message>
        <source>The name can&apos;t be empty.</source>
        <translation>Der Name darf nicht leer sein.</translation>
    </message>
    <message>
        <source>The name can&apos;t contain / or \.</source>
        <translation>Der Name darf weder / noch \ enthalten.</translation>
    </message>
    <message>
        <source>The name can&apos;t contain &quot;..&quot;.</source>
        <translation>Der Name darf kein „..“ enthalten.</translation>
    </message>
    <message>
        <source>The name can&apos;t contain control characters.</source>
        <translation>Der Name darf keine Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>The name can&apos;t start with a dot.</source>
        <translation>Der Name darf nicht mit einem Punkt beginnen.</translation>
    </message>
    <message>
        <source>The name consists only of characters that can&apos;t be part of a file name.</source>
        <translation>Der Name besteht nur aus Zeichen, die in keinem Dateinamen stehen dürfen.</translation>
    </message>
</context>
</TS>
