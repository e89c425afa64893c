#include "lv/image/freeimage_message_log.h"

#include <QString>

namespace lv {

namespace {

thread_local freeimage_message_log* current = nullptr;
// How many pixel decodes are under way on this thread (a reader may call another), and the libtiff errors reported
// during them.
thread_local unsigned tiff_pixel_decodes = 0;
thread_local unsigned tiff_pixel_errors = 0;

} // namespace

freeimage_message_log::freeimage_message_log() : previous_(current)
{
    current = this;
}

freeimage_message_log::~freeimage_message_log()
{
    current = previous_;
}

void freeimage_message_log::keep(const char* message, kind judged)
{
    if (judged == kind::damage && tiff_damage_.empty())
        tiff_damage_ = message;
    // A few messages at most per file; a decoder that repeats one for every row is not kept for every row.
    if (messages_.size() < 16) {
        messages_.emplace_back(message);
        kinds_.push_back(judged);
    }
}

void freeimage_message_log::record(const char* message)
{
    if (current && message)
        current->keep(message, kind::judged_by_words);
}

void freeimage_message_log::record_tiff_error(const char* message)
{
    const bool pixels = tiff_pixel_decodes > 0;
    if (pixels)
        ++tiff_pixel_errors;
    if (current && message)
        current->keep(message, pixels ? kind::damage : kind::never_damage);
}

bool freeimage_message_log::record_tiff_damage_warning(const char* message)
{
    if (tiff_pixel_decodes == 0)
        return false;
    if (current && message)
        current->keep(message, kind::damage);
    return true;
}

std::string freeimage_message_log::damage() const
{
    // What the other decoders (libjpeg, libpng, OpenEXR, LibRaw) say when the data ends early or is corrupt.
    static const char* const signs[] = {"premature end", "unexpected end", "end of file",           "truncated",
                                        "corrupt",       "read error",     "not enough image data", "damaged"};
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (kinds_[i] == kind::damage)
            return messages_[i];
        if (kinds_[i] != kind::judged_by_words)
            continue;
        const QString text = QString::fromStdString(messages_[i]);
        for (const char* sign : signs)
            if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
                return messages_[i];
    }
    return tiff_damage_;
}

freeimage_message_log::tiff_pixels_decoding::tiff_pixels_decoding() : errors_before_(tiff_pixel_errors)
{
    ++tiff_pixel_decodes;
}

freeimage_message_log::tiff_pixels_decoding::~tiff_pixels_decoding()
{
    --tiff_pixel_decodes;
}

bool freeimage_message_log::tiff_pixels_decoding::error_reported() const
{
    return tiff_pixel_errors != errors_before_;
}

} // namespace lv
