#include "lv/image/freeimage_message_log.h"

#include <QString>

namespace lv {

namespace {

thread_local freeimage_message_log* current = nullptr;

} // namespace

freeimage_message_log::freeimage_message_log() : previous_(current)
{
    current = this;
}

freeimage_message_log::~freeimage_message_log()
{
    current = previous_;
}

void freeimage_message_log::record(const char* message)
{
    // A few messages at most per file; a decoder that repeats one for every row is not kept for every row.
    if (current && message && current->messages_.size() < 16)
        current->messages_.emplace_back(message);
}

std::string freeimage_message_log::damage() const
{
    // What the decoders (libjpeg, libtiff, libpng, OpenEXR, LibRaw) say when the data ends early or is corrupt.
    static const char* const signs[] = {"premature end", "unexpected end", "end of file",           "truncated",
                                        "corrupt",       "read error",     "not enough image data", "damaged"};
    for (const std::string& message : messages_) {
        const QString text = QString::fromStdString(message);
        for (const char* sign : signs)
            if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
                return message;
    }
    return {};
}

} // namespace lv
