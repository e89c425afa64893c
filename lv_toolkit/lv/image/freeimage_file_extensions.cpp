/*
 * Supplies file-name patterns for image files: two fixed lists, their concatenation, and a
 * save-dialog string built on each call from a separate, shorter table.
 */
#include "lv/image/freeimage_file_extensions.h"

#include <utility>
#include <vector>

namespace lv {

const QStringList& freeimage_file_extensions::filter_normal()
{
    static const QStringList patterns = {"*.png", "*.jpg", "*.jpeg", "*.jif",  "*.jfif", "*.jfi",   "*.jpe", "*.gif",
                                         "*.bmp", "*.tif", "*.tiff", "*.psd",  "*.tga",  "*.targa", "*.jp2", "*.j2k",
                                         "*.j2c", "*.ico", "*.hdr",  "*.cut",  "*.dds",  "*.exr",   "*.g3",  "*.iff",
                                         "*.lbm", "*.jng", "*.jxr",  "*.wdp",  "*.hdp",  "*.koa",   "*.mng", "*.pbm",
                                         "*.pcd", "*.pcx", "*.pfm",  "*.pgm",  "*.pct",  "*.pict",  "*.pic", "*.ppm",
                                         "*.ras", "*.sgi", "*.wap",  "*.wbmp", "*.wbm",  "*.webp",  "*.xbm", "*.xpm"};
    return patterns;
}

const QStringList& freeimage_file_extensions::filter_raw()
{
    static const QStringList patterns = {
        "*.3fr", "*.arw", "*.bay", "*.bmq", "*.cap", "*.cine", "*.cr2", "*.crw", "*.cs1", "*.dc2", "*.dcr",
        "*.dng", "*.drf", "*.dsc", "*.erf", "*.fff", "*.hdr",  "*.ia",  "*.iiq", "*.k25", "*.kc2", "*.kdc",
        "*.mdc", "*.mef", "*.mos", "*.mrw", "*.nef", "*.nrw",  "*.orf", "*.pef", "*.ptx", "*.pxn", "*.qtk",
        "*.raf", "*.raw", "*.rdc", "*.rw2", "*.rwz", "*.sr2",  "*.srf", "*.sti", "*.x3f"};
    return patterns;
}

const QStringList& freeimage_file_extensions::filter_all()
{
    // Initialised on the first call, which also builds the two source lists if no caller has
    // needed them yet, so static initialisation order does not matter.
    static const QStringList patterns = filter_normal() + filter_raw();
    return patterns;
}

QString freeimage_file_extensions::save_filter_normal(bool with_png)
{
    // A vector keeps the written order, which is the order of the entries in the returned string.
    static const std::vector<std::pair<QString, QStringList>> formats = {
        {"JPEG", {"*.jpg", "*.jpeg"}},   {"PNG", {"*.png"}}, {"TIFF", {"*.tif", "*.tiff"}}, {"Bitmap", {"*.bmp"}},
        {"Tagra", {"*.tga", "*.tagra"}},
    };
    QString filter;
    for (const auto& [name, patterns] : formats) {
        // The match is on the label in the table, so renaming that entry would stop with_png from
        // leaving it out.
        if (name == "PNG" && !with_png)
            continue;
        filter += name + "(" + patterns.join(' ') + ");;";
    }
    // Each entry ends in ";;", Qt's separator between filters, so the last two characters go:
    // "Bitmap(*.bmp);;" at the end would become "Bitmap(*.bmp)".
    filter.chop(2);
    return filter;
}

} // namespace lv
