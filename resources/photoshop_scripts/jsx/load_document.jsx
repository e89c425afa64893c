// Opens a file in Photoshop. Placeholder 1: the file path.
var documentPath = "%1";
app.open(new File(documentPath));
