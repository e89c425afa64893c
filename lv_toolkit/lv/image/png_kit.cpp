/*
 * Takes the ICC profile out of PNG data held in memory and writes 8-bit RGB or RGBA rows to a PNG
 * file, both through libpng. Writing is a chain: the packed-buffer call turns its pixels into a
 * row source, the row-source call wraps the work in write_file_whole, and that hands a temporary
 * name to png_kit_write_rows, which opens the file and runs the encoder. Its failures travel back
 * as text, empty for success. The functions that call setjmp leave the profile, the source and the
 * FILE to their callers, because a longjmp skips destructors.
 */
#include "lv/image/png_kit.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/foundation/write_file_whole.h"

#include <QFile>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace lv {

namespace {

// The bytes are borrowed and must outlive the read. position never exceeds size.
struct memory_source
{
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<memory_source*>(png_get_io_ptr(png));
    // Comparing with what is left cannot wrap, since position stays within size. With size 100 and
    // position 90, a request for 16 bytes exceeds the 10 left, and png_error jumps back to the
    // setjmp in read_icc instead of returning.
    if (count > source->size - source->position)
        png_error(png, "truncated PNG data");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// Without a handler libpng prints its warnings on standard error.
void ignore_warning(png_structp, png_const_charp) {}

// Reads the chunks before the image data. Kept free of C++ objects with destructors: libpng reports
// errors with longjmp.
bool read_icc(memory_source* source, QByteArray* profile)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Changed after setjmp and read after a possible longjmp: without volatile its value would
    // then be indeterminate.
    volatile bool found = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, source, read_from_memory);
        // Stops at the first image data chunk, so pixels are never decoded and damage further on
        // does not cost the profile.
        png_read_info(png, info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep data = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &data, &length) == PNG_INFO_iCCP && data && length > 0) {
            // The bytes belong to info, which is destroyed below, so they are copied out here.
            profile->append(reinterpret_cast<const char*>(data), int(length));
            found = true;
        }
    }
    // Reached both after a normal read and after a libpng error.
    png_destroy_read_struct(&png, &info, nullptr);
    return found;
}

} // namespace

QByteArray png_embedded_icc_profile(const QByteArray& png)
{
    // The length test comes first because the signature comparison reads eight bytes. The source
    // still starts at 0, since libpng reads the signature again itself.
    if (png.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(png.constData()), 0, 8) != 0)
        return {};
    memory_source source{reinterpret_cast<const unsigned char*>(png.constData()), std::size_t(png.size()), 0};
    QByteArray profile;
    if (!read_icc(&source, &profile))
        return {};
    return profile;
}

namespace {

struct file_closer
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors with longjmp: nothing in here owns a resource that needs a destructor.
bool write_png(std::FILE* file, const png_row_source& rows, int width, int height, int channels, int level)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Becomes true only after png_write_end, so an error in any libpng call before that leaves it
    // false.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, level);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                     channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Without interlacing one pass is enough. Each row is consumed before the next is
        // requested, so the source may reuse a single buffer.
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rows(y)));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

} // namespace

QString png_kit_write_rows(const QString& file_name, const png_row_source& rows, int width, int height, int channels,
                           int flags)
{
    if (!rows || width < 1 || height < 1 || (channels != 3 && channels != 4))
        return QStringLiteral("there are no pixels to write");
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(QFile::encodeName(file_name).constData(), "wb"));
    if (!file)
        return QString::fromLocal8Bit(std::strerror(errno));
    // libpng stops at the first short write; the system's reason is then in errno.
    errno = 0;
    // Only flag 1 selects zlib level 9; every other value gets level 1.
    const bool written = write_png(file.get(), rows, width, height, channels, flags == 1 ? 9 : 1);
    // Saved before fclose, which can change errno.
    const int write_error = errno;
    // release() keeps the deleter from closing the file a second time. The result counts because
    // fclose flushes buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed)
        return QString();
    const int error = !written ? write_error : errno;
    // errno is still 0 when libpng gave up for a reason of its own, not a failed system call.
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("the PNG encoder failed");
}

bool png_kit_encode_rows_to_file(const QString& path, const png_row_source& rows, int width, int height, int channels,
                                 int flags, QString* failure)
{
    // Checked before write_file_whole, so unusable arguments never get as far as a temporary file.
    if (!rows || width < 1 || height < 1 || (channels != 3 && channels != 4)) {
        std::cerr << "Can't save " << path << ": no pixels to write." << std::endl;
        if (failure)
            *failure = QStringLiteral("there are no pixels to write");
        return false;
    }
    const file_write_result result = write_file_whole(path, [&](const QString& temporary) {
        return png_kit_write_rows(temporary, rows, width, height, channels, flags);
    });
    if (!result) {
        result.print();
        if (failure)
            *failure = result.reason;
        return false;
    }
    return true;
}

bool png_kit_encode_image_to_file(const QString& path, const unsigned char* pixels, int width, int height, int channels,
                                  int flags)
{
    // An empty row source makes the call below report that there are no pixels.
    if (!pixels)
        return png_kit_encode_rows_to_file(path, {}, width, height, channels, flags);
    // For width 10 and 3 channels a row takes 30 bytes and row 2 starts at byte 60. A negative
    // width counts as 0 here and is rejected by the call below before any row is asked for.
    const std::size_t row_bytes = std::size_t(std::max(width, 0)) * std::size_t(channels);
    return png_kit_encode_rows_to_file(
        path, [&](int y) { return pixels + std::size_t(y) * row_bytes; }, width, height, channels, flags);
}

} // namespace lv
