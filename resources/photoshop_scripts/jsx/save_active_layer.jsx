// Exports the active document, or its selected layers, as a 24-bit PNG file with its colour profile.
// Placeholder 1: the output path, placeholder 2: "true" to limit the longer side to 2000 pixels.
var outputPath = "%1";
var reduced = "%2" == "true";
var targetSize = 2000;

var original = null;
try {
    original = app.activeDocument;
} catch (e) {
    original = null;
}
if (!original)
    return "No document";

var selectedLayers = [];
if (original.layers.length > 1) {
    var documentReference = new ActionReference();
    documentReference.putEnumerated(charIDToTypeID("Dcmn"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
    var documentDescriptor = executeActionGet(documentReference);
    var targetLayersKey = stringIDToTypeID("targetLayers");
    if (documentDescriptor.hasKey(targetLayersKey)) {
        var targetLayers = documentDescriptor.getList(targetLayersKey);
        for (var i = 0; i < targetLayers.count; i++)
            selectedLayers.push(targetLayers.getReference(i).getIndex());
    }
}

var workingCopy;
if (selectedLayers.length > 0) {
    var makeDescriptor = new ActionDescriptor();
    var documentClass = new ActionReference();
    documentClass.putClass(charIDToTypeID("Dcmn"));
    makeDescriptor.putReference(charIDToTypeID("null"), documentClass);
    var layersReference = new ActionReference();
    layersReference.putEnumerated(charIDToTypeID("Lyr "), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
    makeDescriptor.putReference(charIDToTypeID("Usng"), layersReference);
    makeDescriptor.putInteger(charIDToTypeID("Vrsn"), 5);
    executeAction(charIDToTypeID("Mk  "), makeDescriptor, DialogModes.NO);
    workingCopy = app.activeDocument;
} else {
    workingCopy = original.duplicate("lv_temp", false);
}

var width = workingCopy.width.as("px");
var height = workingCopy.height.as("px");
if (reduced && (width > targetSize || height > targetSize)) {
    var resizeDescriptor = new ActionDescriptor();
    if (width / height > 1)
        resizeDescriptor.putUnitDouble(charIDToTypeID("Wdth"), charIDToTypeID("#Pxl"), targetSize);
    else
        resizeDescriptor.putUnitDouble(charIDToTypeID("Hght"), charIDToTypeID("#Pxl"), targetSize);
    resizeDescriptor.putBoolean(stringIDToTypeID("scaleStyles"), true);
    resizeDescriptor.putBoolean(charIDToTypeID("CnsP"), true);
    resizeDescriptor.putEnumerated(charIDToTypeID("Intr"), charIDToTypeID("Intp"), charIDToTypeID("Blnr"));
    executeAction(charIDToTypeID("ImgS"), resizeDescriptor, DialogModes.NO);
}

var exportOptions = new ExportOptionsSaveForWeb();
exportOptions.format = SaveDocumentType.PNG;
exportOptions.PNG8 = false;
exportOptions.includeProfile = true;
workingCopy.exportDocument(new File(outputPath), ExportType.SAVEFORWEB, exportOptions);

workingCopy.close(SaveOptions.DONOTSAVECHANGES);
app.activeDocument = original;
