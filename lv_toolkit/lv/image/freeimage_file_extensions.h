#pragma once

#include <QString>
#include <QStringList>

namespace lv {

// The file-name patterns of the image files the toolkit reads and writes. Every pattern is "*."
// and a lower-case suffix. The lists are built once and live until the process ends.
class freeimage_file_extensions
{
public:
    freeimage_file_extensions() = delete;

    // The 48 patterns of the formats other than camera RAW.
    static const QStringList& filter_normal();
    // The 42 camera RAW patterns (and "*.hdr").
    static const QStringList& filter_raw();
    // filter_normal followed by filter_raw (90 patterns, "*.hdr" twice).
    static const QStringList& filter_all();
    // The save-dialog filter, e.g. "JPEG(*.jpg *.jpeg);;PNG(*.png);;...".
    static QString save_filter_normal(bool with_png);
};

} // namespace lv
