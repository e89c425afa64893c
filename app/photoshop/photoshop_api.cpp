/*
 * Builds JavaScript texts, has the script host run them and judges the answer. An operation reads
 * a script from the resources, puts escaped arguments in its place markers and sends it through
 * eval_js, which lets prepare_js wrap it first. A LUT travels inside the script text as escaped
 * bytes, whereas an exported image comes back as a file in a temporary folder that belongs to the
 * object. Failures of reading, building or running end as false or a null text.
 */
#include "photoshop/photoshop_api.h"

#include "lut_files/lut_3dl.h"
#include "lv/foundation/exception.h"
#include "lv/lut/icc_profile.h"
#include "lv/lut/icc_template_data.h"
#include "lv/lut/lut_rgba_variable.h"
#include "photoshop/photoshop_script_host.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

namespace lv {

namespace {

// A JavaScript function that ends without returning a value yields undefined, so a script signals
// failure by returning something else.
const QString answer_success = QStringLiteral("undefined");
constexpr unsigned transfer_edge = 17;

// Reads a script of the resource collection as UTF-8 up to its first zero byte.
bool read_script(const QString& name, QString& script)
{
    QFile file(":/photoshop_scripts/jsx/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Photoshop script" << name << "cannot be read";
        return false;
    }
    QByteArray bytes = file.readAll();
    // QString::fromUtf8 on a QByteArray may carry a zero byte into the text, so the bytes are cut
    // before the conversion.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    script = QString::fromUtf8(bytes);
    return true;
}

std::u16string to_u16(const QString& text)
{
    // The length is passed explicitly, so a zero unit inside the text does not end the copy.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

} // namespace

const lv::settings_key<QString> photoshop_api::default_ps_version_key = photoshop_keys::version;

struct photoshop_api::private_part
{
    // Transfer files and the dump file live here rather than under fixed names in the shared
    // temporary folder, where another user could plant or read them.
    QTemporaryDir folder{QDir::tempPath() + "/tonequill-photoshop-XXXXXX"};
};

// A folder that could not be made does not stop the construction: apply_lut and load_document work
// without it, while save_active_layer then returns a null text.
photoshop_api::photoshop_api(const QString&, bool) : d_(std::make_unique<private_part>())
{
    if (!d_->folder.isValid())
        qWarning().noquote() << "Photoshop transfer folder cannot be created:" << d_->folder.errorString();
}

// Defined here, where private_part is a complete type, because std::unique_ptr needs that to
// delete it.
photoshop_api::~photoshop_api() = default;

void photoshop_api::dump_js(bool dump)
{
    dump_ = dump;
}

void photoshop_api::debug_js(bool debug)
{
    debug_ = debug;
}

QString photoshop_api::temporary_folder() const
{
    return d_->folder.isValid() ? d_->folder.path() : QString();
}

QString photoshop_api::dump_path() const
{
    return d_->folder.isValid() ? d_->folder.filePath(QStringLiteral("psapi-script.jsx")) : QString();
}

QString photoshop_api::prepare_js(const QString& script, bool wrap) const
{
    QString text;
    if (wrap)
        text += QLatin1String("(function(){\n");
    // Placed inside the wrapper and ahead of the script, so the debugger is entered before the
    // script's own first statement.
    if (dump_)
        text += QLatin1String("$.level=2; debugger;\n");
    text += script;
    // The line break keeps a script that ends in a // comment from swallowing the closing
    // brackets.
    if (wrap)
        text += QLatin1String("\n})()");

    // The file is cut to nothing first and so holds the last script alone. A dump that cannot be
    // written does not change the text returned.
    if (dump_ && d_->folder.isValid()) {
        QFile file(dump_path());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }
    return text;
}

QString photoshop_api::eval_js(const QString& script, bool wrap)
{
    return run_photoshop_script(prepare_js(script, wrap));
}

QString photoshop_api::encode_bytes(const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    // Four characters for each byte, exactly as many as the loop writes, so no uninitialised
    // character is left.
    QString text(bytes.size() * 4, Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        // Where char is signed, the byte 0xff would be -1 and give a negative index into digits;
        // the cast makes it 255, written as \xff.
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QLatin1Char('\\');
        *out++ = QLatin1Char('x');
        *out++ = QLatin1Char(digits[value >> 4]);
        *out++ = QLatin1Char(digits[value & 15]);
    }
    return text;
}

QString photoshop_api::js_string(const QString& text)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const ushort unit = c.unicode();
        if (unit == '\\' || unit == '"' || unit == '\'') {
            out += QLatin1Char('\\');
            out += c;
        } else if (unit >= 0x20 && unit < 0x7f) {
            out += c;
        } else {
            // Line breaks, controls and every non-ASCII unit (surrogates one by one) as \uXXXX.
            out += QLatin1String("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(digits[(unit >> shift) & 15]);
        }
    }
    return out;
}

QByteArray photoshop_api::lut_3dl_bytes(const lut_rgba_variable& lut)
{
    QByteArray bytes;
    QTextStream stream(&bytes, QIODevice::WriteOnly);
    stream.setCodec("UTF-8");
    write_3dl_lut_text(lut, stream, QString::fromStdString(lut.title()), QString(), QString());
    // The stream buffers its output, so without this the array could be returned incomplete.
    stream.flush();
    return bytes;
}

std::vector<unsigned char> photoshop_api::lut_icc_profile(const lut_rgba_variable& lut)
{
    icc::profile profile;
    profile.read(icc::template_data.data(), icc::template_data.size());
    // The lines below dereference these tags and index their first records, so a template without
    // them has to stop here.
    if (!profile.desc || profile.desc->records.empty() || !profile.cprt || profile.cprt->records.empty() ||
        !profile.a2b0)
        throw lv::exception("The ICC template lacks its description, copyright or A2B0 tag");
    profile.cmm_type = {0, 0, 0, 0};
    profile.platform = 0;
    const QString title = QString::fromStdString(lut.title());
    profile.desc->records[0].text = to_u16(title + QLatin1String(".3dl"));
    profile.cprt->records[0].text = to_u16(title);
    // Throws when the LUT does not fit the template's table; apply_lut turns that lv::exception
    // into false.
    profile.a2b0->replace_lut(lut);
    return profile.write();
}

bool photoshop_api::apply_lut(const lut_rgba_variable& lut)
{
    // Checked before anything is read or built. The LUT is not resampled here, so the caller must
    // bring it to this edge length first.
    if (lut.edge_length() != transfer_edge) {
        qWarning() << "Photoshop takes LUTs of edge length" << transfer_edge << "only, not" << lut.edge_length();
        return false;
    }
    QString script;
    if (!read_script(QStringLiteral("apply_lut.jsx"), script))
        return false;

    std::vector<unsigned char> profile;
    try {
        profile = lut_icc_profile(lut);
    } catch (const lv::exception&) {
        return false; // the message went to standard error already
    }
    // QByteArray::fromRawData does not copy, so profile must stay alive until encode_bytes has
    // made its own text from the bytes.
    const QString icc_argument =
        encode_bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(profile.data()), int(profile.size())));
    const QString lut_argument = encode_bytes(lut_3dl_bytes(lut));
    return eval_js(script.arg(icc_argument, lut_argument), true) == answer_success;
}

QString photoshop_api::save_active_layer(ImageResolution resolution)
{
    QString script;
    if (!read_script(QStringLiteral("save_active_layer.jsx"), script))
        return QString();
    if (!d_->folder.isValid())
        return QString();

    // Spaces in the application's name become hyphens in the file name.
    const QString base = QCoreApplication::applicationName().replace(QLatin1Char(' '), QLatin1Char('-'));
    QString path;
    do {
        QString letters(6, Qt::Uninitialized);
        for (QChar& letter : letters) {
            // The values 0 to 25 give A to Z and 26 to 51 give a to z, so 27 gives b.
            const int value = int(QRandomGenerator::global()->bounded(52u));
            letter = QLatin1Char(char(value < 26 ? 'A' + value : 'a' + value - 26));
        }
        // Drawn again while the name is taken, so an earlier export still in the folder is not
        // overwritten.
        path = d_->folder.filePath(base + "-" + letters + ".png");
    } while (QFileInfo::exists(path));

    const QString reduced = resolution == ImageResolution::reduced ? QStringLiteral("true") : QStringLiteral("false");
    // Both values go into one arg call: with chained calls a "%2" inside the path would be taken
    // for the next place marker.
    if (eval_js(script.arg(js_string(QDir::toNativeSeparators(path)), reduced), true) != answer_success)
        return QString();
    // Success rests on the script's answer alone; whether the file holds a readable image is left
    // to the caller to check.
    return path;
}

bool photoshop_api::load_document(const QString& path)
{
    QString script;
    if (!read_script(QStringLiteral("load_document.jsx"), script))
        return false;
    return eval_js(script.arg(js_string(QDir::toNativeSeparators(path))), true) == answer_success;
}

QWidget* photoshop_api::create_version_selector(lv::settings_source*, bool, bool, const lv::settings_key<QString>&,
                                                QWidget*)
{
    return nullptr;
}

} // namespace lv
