// Adds a Color Lookup adjustment layer to the active document and gives it a 3D LUT.
// Placeholder 1: the ICC device link, placeholder 2: the .3dl text, both as byte strings.
var profileData = "%1";
var lutData = "%2";

var makeDescriptor = new ActionDescriptor();
var layerClass = new ActionReference();
layerClass.putClass(charIDToTypeID("AdjL"));
makeDescriptor.putReference(charIDToTypeID("null"), layerClass);
var layerDescriptor = new ActionDescriptor();
layerDescriptor.putClass(charIDToTypeID("Type"), stringIDToTypeID("colorLookup"));
makeDescriptor.putObject(charIDToTypeID("Usng"), charIDToTypeID("AdjL"), layerDescriptor);
executeAction(charIDToTypeID("Mk  "), makeDescriptor, DialogModes.NO);

var setDescriptor = new ActionDescriptor();
var targetLayer = new ActionReference();
targetLayer.putEnumerated(charIDToTypeID("AdjL"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
setDescriptor.putReference(charIDToTypeID("null"), targetLayer);
var lookupDescriptor = new ActionDescriptor();
lookupDescriptor.putEnumerated(stringIDToTypeID("lookupType"), stringIDToTypeID("colorLookupType"),
                               stringIDToTypeID("3DLUT"));
lookupDescriptor.putData(stringIDToTypeID("profile"), profileData);
lookupDescriptor.putEnumerated(stringIDToTypeID("LUTFormat"), stringIDToTypeID("LUTFormatType"),
                               stringIDToTypeID("LUTFormat3DL"));
lookupDescriptor.putData(stringIDToTypeID("LUT3DFileData"), lutData);
setDescriptor.putObject(charIDToTypeID("T   "), stringIDToTypeID("colorLookup"), lookupDescriptor);
executeAction(charIDToTypeID("setd"), setDescriptor, DialogModes.NO);
