// A stand-in for Photoshop's script host, for the tests: runs the script from standard input with
// Qt's JavaScript engine against a small model of the Photoshop objects that the program's scripts
// use, prints the answer as Photoshop gives it ("undefined" when the script returns nothing) and keeps
// the model's state, with a record of what the scripts did, in the JSON file named by
// PHOTOSHOP_SIMULATOR_STATE (read at the start, written back at the end).

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QSaveFile>

#include <cstdio>

namespace {

// The model, in JavaScript so that the scripts meet objects of their own kind. Documents are kept
// by id in state.documents; state.active is the id of the active one (-1 for none).
const char* const prelude = R"JS(
var state = JSON.parse(host.readState());
state.documents = state.documents || [];
state.actions = state.actions || [];
state.exports = state.exports || [];
state.opened = state.opened || [];
state.resizes = state.resizes || [];
state.next_id = state.next_id || 1000;
for (var d = 0; d < state.documents.length; d++) {
    state.documents[d].adjustments = state.documents[d].adjustments || [];
    state.documents[d].layers = state.documents[d].layers || [];
}
if (state.active === undefined)
    state.active = state.documents.length > 0 ? state.documents[0].id : -1;

var $ = { level: 0 };
function pwned() { state.pwned = true; }

function charIDToTypeID(id) {
    if (typeof id !== "string" || id.length !== 4)
        throw new Error("charIDToTypeID needs four characters: " + id);
    return "c:" + id;
}
function stringIDToTypeID(id) { return "s:" + id; }

var DialogModes = { NO: "DialogModes.NO", ALL: "DialogModes.ALL", ERROR: "DialogModes.ERROR" };
var SaveDocumentType = { PNG: "PNG", JPEG: "JPEG" };
var ExportType = { SAVEFORWEB: "SAVEFORWEB" };
var SaveOptions = { DONOTSAVECHANGES: "DONOTSAVECHANGES", SAVECHANGES: "SAVECHANGES" };

function File(path) { this.fsName = String(path); }
function ExportOptionsSaveForWeb() {}

function ActionReference() { this.parts = []; }
ActionReference.prototype.putClass = function (cls) { this.parts.push({ kind: "class", cls: cls }); };
ActionReference.prototype.putEnumerated = function (cls, type, value) {
    this.parts.push({ kind: "enumerated", cls: cls, type: type, value: value });
};
ActionReference.prototype.putIndex = function (cls, index) { this.parts.push({ kind: "index", cls: cls, index: index }); };
ActionReference.prototype.getIndex = function () { return this.parts[0].index; };

function ActionList() { this.items = []; }
Object.defineProperty(ActionList.prototype, "count", { get: function () { return this.items.length; } });
ActionList.prototype.putReference = function (ref) { this.items.push(ref); };
ActionList.prototype.getReference = function (i) { return this.items[i]; };

function ActionDescriptor() { this.keys = []; this.values = {}; }
ActionDescriptor.prototype.put = function (key, value) {
    if (!(key in this.values))
        this.keys.push(key);
    this.values[key] = value;
};
ActionDescriptor.prototype.putReference = function (k, ref) { this.put(k, { kind: "reference", ref: ref }); };
ActionDescriptor.prototype.putObject = function (k, cls, d) { this.put(k, { kind: "object", cls: cls, desc: d }); };
ActionDescriptor.prototype.putClass = function (k, cls) { this.put(k, { kind: "class", cls: cls }); };
ActionDescriptor.prototype.putEnumerated = function (k, t, v) { this.put(k, { kind: "enumerated", type: t, value: v }); };
ActionDescriptor.prototype.putData = function (k, data) { this.put(k, { kind: "data", data: String(data) }); };
ActionDescriptor.prototype.putInteger = function (k, v) { this.put(k, { kind: "integer", value: v }); };
ActionDescriptor.prototype.putBoolean = function (k, v) { this.put(k, { kind: "boolean", value: v }); };
ActionDescriptor.prototype.putUnitDouble = function (k, u, v) { this.put(k, { kind: "unitDouble", unit: u, value: v }); };
ActionDescriptor.prototype.putList = function (k, list) { this.put(k, { kind: "list", list: list }); };
ActionDescriptor.prototype.hasKey = function (k) { return k in this.values; };
ActionDescriptor.prototype.getList = function (k) { return this.values[k].list; };

function expect(condition, message) {
    if (!condition)
        throw new Error("Simulator: " + message);
}
function value_of(desc, key, kind) {
    var v = desc.values[key];
    expect(v !== undefined && v.kind === kind, "missing " + kind + " " + key);
    return v;
}
function is_target(ref, cls) {
    var p = ref.parts[0];
    return ref.parts.length === 1 && p.kind === "enumerated" && p.cls === cls && p.type === "c:Ordn" &&
           p.value === "c:Trgt";
}
function record_of(id) {
    for (var i = 0; i < state.documents.length; i++)
        if (state.documents[i].id === id)
            return state.documents[i];
    return null;
}
function active_record() {
    var record = record_of(state.active);
    expect(record !== null, "no active document");
    return record;
}
// Photoshop's byte strings: every character one byte.
function to_hex(text) {
    var digits = "0123456789abcdef", out = [];
    for (var i = 0; i < text.length; i++) {
        var c = text.charCodeAt(i);
        expect(c < 256, "data character above 255");
        out.push(digits.charAt(c >> 4) + digits.charAt(c & 15));
    }
    return out.join("");
}
function add_document(record) {
    record.id = state.next_id++;
    record.adjustments = record.adjustments || [];
    state.documents.push(record);
    state.active = record.id;
    return record;
}

function make(desc) {
    var target = value_of(desc, "c:null", "reference").ref.parts[0];
    expect(target.kind === "class", "Mk  needs a class");
    if (target.cls === "c:AdjL") {
        var using = value_of(desc, "c:Usng", "object");
        expect(using.cls === "c:AdjL", "adjustment layer object expected");
        var type = value_of(using.desc, "c:Type", "class");
        active_record().adjustments.push({ type: type.cls.substring(2) });
    } else if (target.cls === "c:Dcmn") {
        var source = active_record();
        expect(is_target(value_of(desc, "c:Usng", "reference").ref, "c:Lyr "), "Usng must be the target layers");
        expect(value_of(desc, "c:Vrsn", "integer").value === 5, "Vrsn 5 expected");
        var layers = [];
        for (var i = 0; i < source.layers.length; i++)
            if (source.layers[i].selected)
                layers.push({ name: source.layers[i].name, selected: false });
        add_document({ name: "from layers", width: source.width, height: source.height, color: source.color,
                       layers: layers, made_from_layers: true });
    } else {
        expect(false, "unknown class for Mk  " + target.cls);
    }
}

function set(desc) {
    expect(is_target(value_of(desc, "c:null", "reference").ref, "c:AdjL"), "setd needs the target layer");
    var to = value_of(desc, "c:T   ", "object");
    expect(to.cls === "s:colorLookup", "colorLookup expected");
    var adjustments = active_record().adjustments;
    expect(adjustments.length > 0, "no adjustment layer to set");
    var layer = adjustments[adjustments.length - 1];
    layer.keys = [];
    for (var i = 0; i < to.desc.keys.length; i++) {
        var key = to.desc.keys[i], v = to.desc.values[key];
        layer.keys.push(key.substring(2));
        if (v.kind === "enumerated")
            layer[key.substring(2)] = v.type.substring(2) + "." + v.value.substring(2);
        else if (v.kind === "data")
            layer[key.substring(2)] = to_hex(v.data);
    }
}

function resize(desc) {
    var record = active_record();
    expect(value_of(desc, "c:CnsP", "boolean").value === true, "constrained proportions expected");
    expect(value_of(desc, "s:scaleStyles", "boolean").value === true, "scaleStyles expected");
    var method = value_of(desc, "c:Intr", "enumerated");
    expect(method.type === "c:Intp" && method.value === "c:Blnr", "bilinear interpolation expected");
    if (desc.hasKey("c:Wdth")) {
        var w = value_of(desc, "c:Wdth", "unitDouble");
        expect(w.unit === "c:#Pxl", "pixels expected");
        record.height = Math.round(record.height * w.value / record.width);
        record.width = w.value;
        state.resizes.push({ key: "Wdth", value: w.value });
    } else {
        var h = value_of(desc, "c:Hght", "unitDouble");
        expect(h.unit === "c:#Pxl", "pixels expected");
        record.width = Math.round(record.width * h.value / record.height);
        record.height = h.value;
        state.resizes.push({ key: "Hght", value: h.value });
    }
}

function executeAction(event, desc, mode) {
    expect(mode === DialogModes.NO, "dialogs must be off");
    state.actions.push(event.substring(2));
    if (event === "c:Mk  ")
        make(desc);
    else if (event === "c:setd")
        set(desc);
    else if (event === "c:ImgS")
        resize(desc);
    else
        expect(false, "unknown event " + event);
}

function executeActionGet(ref) {
    expect(is_target(ref, "c:Dcmn"), "only the target document can be read");
    var record = active_record(), desc = new ActionDescriptor(), list = new ActionList();
    for (var i = 0; i < record.layers.length; i++)
        if (record.layers[i].selected) {
            var layer = new ActionReference();
            layer.putIndex(charIDToTypeID("Lyr "), i);
            list.putReference(layer);
        }
    if (list.count > 0)
        desc.putList(stringIDToTypeID("targetLayers"), list);
    return desc;
}

function UnitValue(value) { this.value = value; }
UnitValue.prototype.as = function (unit) { expect(unit === "px", "unit px expected"); return this.value; };

function Document(id) { this.id = id; }
Object.defineProperty(Document.prototype, "width", { get: function () { return new UnitValue(record_of(this.id).width); } });
Object.defineProperty(Document.prototype, "height", { get: function () { return new UnitValue(record_of(this.id).height); } });
Object.defineProperty(Document.prototype, "name", { get: function () { return record_of(this.id).name; } });
Object.defineProperty(Document.prototype, "layers", { get: function () { return { length: record_of(this.id).layers.length }; } });
Document.prototype.duplicate = function (name, merged) {
    var source = record_of(this.id);
    var layers = [];
    for (var i = 0; i < source.layers.length; i++)
        layers.push({ name: source.layers[i].name, selected: false });
    var copy = add_document({ name: String(name), width: source.width, height: source.height, color: source.color,
                              layers: layers, merged: merged });
    return new Document(copy.id);
};
Document.prototype.exportDocument = function (file, type, options) {
    var record = record_of(this.id);
    expect(type === ExportType.SAVEFORWEB, "Save for Web expected");
    expect(options.format === SaveDocumentType.PNG && options.PNG8 === false && options.includeProfile === true,
           "24-bit PNG with profile expected");
    expect(host.writePng(file.fsName, record.width, record.height, record.color[0], record.color[1], record.color[2]),
           "cannot write " + file.fsName);
    state.exports.push({ path: file.fsName, document: record.name, width: record.width, height: record.height });
};
Document.prototype.close = function (options) {
    expect(options === SaveOptions.DONOTSAVECHANGES, "closing without saving expected");
    for (var i = 0; i < state.documents.length; i++)
        if (state.documents[i].id === this.id) {
            state.documents.splice(i, 1);
            break;
        }
    var last = state.documents.length - 1;
    state.active = last >= 0 ? state.documents[last].id : -1;
};

var app = {};
Object.defineProperty(app, "activeDocument", {
    get: function () {
        expect(record_of(state.active) !== null, "No such element");
        return new Document(state.active);
    },
    set: function (document) {
        expect(record_of(document.id) !== null, "document was closed");
        state.active = document.id;
    }
});
app.open = function (file) {
    expect(host.fileExists(file.fsName), "file not found " + file.fsName);
    state.opened.push(file.fsName);
    add_document({ name: file.fsName, width: 1, height: 1, color: [0, 0, 0], layers: [{ name: "Background" }] });
    return new Document(state.active);
};
)JS";

// Gives the JavaScript model the file access that the engine itself does not offer. The methods
// are invokable because the engine finds them through the meta object, and since the class stands
// in a source file, the moc output is included at the end. The object holds nothing but the path.
// The documents and records live in the script variable state, which is filled from readState() at
// the start and handed to writeState() after the script.
class simulator_host : public QObject
{
    Q_OBJECT

public:
    explicit simulator_host(const QString& state_path) : state_path_(state_path) {}

    // Called by the first statement of the model, which parses the result as JSON. A file that
    // cannot be opened counts as an empty object, and the model then fills in empty lists, a first
    // id of 1000 and -1 for the active document. A file that opens but holds no valid JSON makes
    // the parsing throw, and the program ends with code 3.
    Q_INVOKABLE QString readState() const
    {
        QFile file(state_path_);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("{}");
        return QString::fromUtf8(file.readAll());
    }

    // QSaveFile writes to a temporary file and replaces the old one in commit(), so a reader finds
    // either the previous state or the complete new one. The steps are joined by &&, so a failed
    // open or write skips the commit and gives false. The old state file is then left as it was.
    Q_INVOKABLE bool writeState(const QString& text) const
    {
        QSaveFile file(state_path_);
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
    }

    // Writes what exportDocument() asks for: a picture of the document's current size in its one
    // colour. A document of 3000 by 2000 with the colour [10, 200, 30] gives that many equal
    // pixels, enough to check size, colour and path of an export. The result goes back to the
    // model, which turns false into a script error.
    Q_INVOKABLE bool writePng(const QString& path, int width, int height, int red, int green, int blue) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        // A width or height of zero, or an image too large for memory, gives a null image, which
        // could be neither filled nor saved.
        if (image.isNull())
            return false;
        image.fill(QColor(red, green, blue));
        // The format is named, so the file becomes a PNG whatever its suffix says.
        return image.save(path, "PNG");
    }

    // A folder does not count as a file, so app.open() in the model throws for a folder just as
    // for a missing path. The model uses this check alone and does not read the file: an opened
    // document is recorded as 1 by 1 pixel with a single layer.
    Q_INVOKABLE bool fileExists(const QString& path) const { return QFileInfo(path).isFile(); }

private:
    // The same file is read at the start and replaced at the end, which carries the model from one
    // run of the program to the next.
    QString state_path_;
};

} // namespace

// Runs one script per process. The exit code is 2 when the state path or the input is missing, 3
// when the model cannot be set up and 4 when the state cannot be saved. An error in the script
// itself is no failure of the program: its message is printed as the answer and the code is 0.
int main(int argc, char** argv)
{
    // Has to exist before the engine is built, and it also becomes the parent of the host object
    // below.
    QCoreApplication application(argc, argv);
    const QString state_path = qEnvironmentVariable("PHOTOSHOP_SIMULATOR_STATE");
    // An unset and an empty variable are treated alike. The check comes before the input is read,
    // so the program stops without waiting for a script.
    if (state_path.isEmpty()) {
        std::fputs("PHOTOSHOP_SIMULATOR_STATE is not set\n", stderr);
        return 2;
    }

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    // Reads until the sender closes its end of the pipe, so no part of a script runs before all of
    // it has arrived.
    const QString script = QString::fromUtf8(input.readAll());

    // Declared outside the block because it is printed after the engine and the host object are
    // gone.
    QString answer;
    {
        // Lives on the stack although it gets a parent. The end of the block destroys it while the
        // application still exists, and the destructor takes it off the application's list of
        // children. Otherwise the application would try to delete an object that was not allocated
        // with new.
        simulator_host host(state_path);
        host.setParent(&application); // an object with a parent stays owned by C++, not the engine
        // Declared after the host object and so destroyed before it, which means that the engine
        // does not outlive an object its scripts refer to.
        QJSEngine engine;
        // Must be set before the model is evaluated, because the first line of the model already
        // calls host.readState().
        engine.globalObject().setProperty(QStringLiteral("host"), engine.newQObject(&host));
        // Evaluating the model leaves its functions and variables global, where the script finds
        // them. Type ids are plain strings with the prefix c: or s:, so events can be compared and
        // recorded by name. For a LUT, the make event appends an adjustment entry to the active
        // document and the set event then fills the last entry, with byte data as hex. An
        // image-size event keeps the proportions: 3000 by 2000 set to a width of 2000 becomes 1333
        // high.
        const QJSValue model = engine.evaluate(QString::fromUtf8(prelude));
        // Stops before the script runs and before anything is saved, so the state file stays as it
        // was. The message goes to standard error and cannot be taken for an answer.
        if (model.isError()) {
            std::fprintf(stderr, "simulator model: %s\n", model.toString().toUtf8().constData());
            return 3;
        }
        // Runs in the same engine and so works on the state the model has loaded. The result is
        // the value of the last statement, and a script without one gives the text "undefined". A
        // call that the model does not accept throws through expect() and arrives here as an error
        // value. Changes made before that point remain, including the name of the failing event,
        // which executeAction() records before it acts on it.
        const QJSValue result = engine.evaluate(script);
        // Photoshop answers a script error with its message, which is never "undefined".
        answer = result.isError() ? "Error: " + result.toString() : result.toString();
        // Saved after a script error as well, so a test can see how far the script came. This has
        // to be evaluated in the same engine, because state exists only there. The last argument
        // of stringify indents the file by one space per level.
        const QJSValue saved = engine.evaluate(QStringLiteral("host.writeState(JSON.stringify(state, null, 1))"));
        // Ends without printing an answer. The output comes after the save, so a caller that has
        // received an answer will find the matching state in the file.
        if (!saved.toBool()) {
            std::fputs("simulator state cannot be written\n", stderr);
            return 4;
        }
    }
    const QByteArray bytes = answer.toUtf8() + '\n';
    // Written with an explicit length, so a null character inside the answer would not cut it
    // short. The added line break is part of the output, and a caller that compares the text has
    // to allow for it.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    return 0;
}

#include "photoshop_host_simulator.moc"
