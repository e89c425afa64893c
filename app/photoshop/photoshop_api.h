#pragma once

#include "photoshop/photoshop_settings_keys.h"

#include "lv/foundation/settings_source.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace lv {

class lut_rgba_variable;

// Drives Adobe Photoshop through JavaScript (JSX) texts run inside it: sends a 3D LUT into the active
// document as a Color Lookup adjustment layer, exports the active document (or its selected layers)
// as a PNG file, opens a file. Every call blocks the GUI thread until Photoshop answers; an answer
// other than "undefined" is failure. Photoshop is reached through the script host
// (photoshop_script_host.h).
class photoshop_api
{
public:
    enum class ImageResolution
    {
        reduced = 0, // limited to 2000 pixels on the longer side
        full = 1,
    };

    // The key of the Photoshop version setting, empty by default (photoshop_keys::version).
    static const lv::settings_key<QString> default_ps_version_key;

    // Neither argument selects anything on this platform.
    photoshop_api(const QString& version, bool flag);
    ~photoshop_api();

    photoshop_api(const photoshop_api&) = delete;
    photoshop_api& operator=(const photoshop_api&) = delete;

    // While set, each script sent starts the debugger and is also written to dump_path().
    void dump_js(bool dump);
    // Stored only; nothing reads it.
    void debug_js(bool debug);

    // The text sent for a script: wrapped into a function called at once when `wrap` is set, so a
    // script may leave early with `return` and its answer is the function's value.
    QString prepare_js(const QString& script, bool wrap) const;
    QString eval_js(const QString& script, bool wrap);

    // Adds the LUT (edge 17, values 0..1) to the active document as a Color Lookup layer. Any other
    // edge length is refused with false.
    bool apply_lut(const lv::lut_rgba_variable& lut);
    // Exports the active document or its selected layers as a PNG file in the driver's private
    // temporary folder and returns its path; a null text on failure. The caller takes the file.
    QString save_active_layer(ImageResolution resolution);
    bool load_document(const QString& path);

    // No version selector exists on this platform: always null.
    static QWidget* create_version_selector(lv::settings_source* settings, bool, bool,
                                            const lv::settings_key<QString>& key, QWidget* parent);

    // The private folder holding the driver's transfer files and the dump file, removed with the
    // driver; empty when it could not be created.
    QString temporary_folder() const;
    QString dump_path() const;

    // Each byte as "\x" and two lower-case hexadecimal digits, for a JavaScript string literal.
    static QString encode_bytes(const QByteArray& bytes);
    // The text as the body of a double-quoted JavaScript string literal: quotes, backslashes, line
    // breaks and everything outside printable ASCII escaped, so that it can never end the literal.
    static QString js_string(const QString& text);
    // The .3dl text that Photoshop receives, titled after the LUT.
    static QByteArray lut_3dl_bytes(const lv::lut_rgba_variable& lut);
    // The colour-lookup device link built from the ICC template, holding the LUT (edge 17). Throws
    // lv::exception when the LUT does not fit the template.
    static std::vector<unsigned char> lut_icc_profile(const lv::lut_rgba_variable& lut);

private:
    struct private_part;
    std::unique_ptr<private_part> d_;
    bool dump_ = false;
    bool debug_ = false;
};

} // namespace lv
