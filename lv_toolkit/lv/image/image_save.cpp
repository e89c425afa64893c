// Saving: the container's save for every image kind and the FreeImage kind's writer.

#include "lv/foundation/process_wait.h"
#include "lv/foundation/qstring_ostream.h"
#include "lv/foundation/write_file_whole.h"
#include "lv/image/bitmap_memory.h"
#include "lv/image/exif_structure.h"
#include "lv/image/exiftool.h"
#include "lv/image/freeimage_message_log.h"
#include "lv/image/freeimage_rows.h"
#include "lv/image/image_simple.h"
#include "lv/image/jpeg_plugin.h"
#include "lv/image/pending_exif_tags.h"
#include "lv/image/png_kit.h"

#include <FreeImage.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

namespace lv {

namespace {

int save_flags(FREE_IMAGE_FORMAT format, int quality)
{
    switch (format) {
    case FIF_JPEG:
        if (quality == -1 || quality >= 100)
            return JPEG_SUBSAMPLING_422 | 100;
        if (quality >= 1)
            return JPEG_SUBSAMPLING_422 | quality;
        return JPEG_SUBSAMPLING_422;
    case FIF_TIFF:
        return TIFF_LZW;
    case FIF_PNG:
        if (quality == -1)
            return 1;
        if (quality < 10)
            return PNG_Z_NO_COMPRESSION;
        if (quality < 99)
            return quality / 10;
        return PNG_Z_BEST_COMPRESSION;
    default:
        return 0;
    }
}

// The quality FreeImage's JPEG writer takes from save_flags: 100 for -1 and above 99, 75 for 0 and below.
int jpeg_quality(int quality)
{
    if (quality == -1 || quality >= 100)
        return 100;
    return quality >= 1 ? quality : 75;
}

// The Exif block ExifTool would write for these tags into a JPEG written without one, when the tags are only the
// orientation code and the image size it writes that way; empty otherwise (ExifTool then writes them).
std::string exif_block_for(const exif_tag_map& tags)
{
    int orientation = 0, width = 0, height = 0;
    for (const auto& [name, value] : tags) {
        bool number = false;
        const int n = value.toInt(&number);
        if (!number || value != QString::number(n))
            return {};
        if (name == "Orientation#" && n >= 1 && n <= 8)
            orientation = n;
        else if (name == "ExifImageWidth" && n >= 1 && n <= 65535)
            width = n;
        else if (name == "ExifImageHeight" && n >= 1 && n <= 65535)
            height = n;
        else
            return {};
    }
    if (width == 0 || height == 0)
        return {};
    return exiftool_minimal_exif_block(orientation, width, height);
}

// Whether the tags say no more than the pixels of the saved file do: the normal orientation and the size.
bool only_what_the_pixels_say(const exif_tag_map& tags)
{
    for (const auto& [name, value] : tags)
        if (name != "ExifImageWidth" && name != "ExifImageHeight" && !(name == "Orientation#" && value == "1"))
            return false;
    return true;
}

// FreeImage's writers let a failed fwrite or fclose pass (a full disk gives a truncated file and success): the file
// is written through a stream that notes every short write, and closed with a check.
struct checked_file_stream
{
    std::FILE* file = nullptr;
    bool failed = false;
    int error = 0;

    static unsigned DLL_CALLCONV write(void* buffer, unsigned size, unsigned count, fi_handle handle)
    {
        auto* stream = static_cast<checked_file_stream*>(handle);
        const std::size_t written = std::fwrite(buffer, size, count, stream->file);
        if (written != count && !stream->failed) {
            stream->failed = true;
            stream->error = errno;
        }
        return unsigned(written);
    }
    static unsigned DLL_CALLCONV read(void* buffer, unsigned size, unsigned count, fi_handle handle)
    {
        return unsigned(std::fread(buffer, size, count, static_cast<checked_file_stream*>(handle)->file));
    }
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin)
    {
        return std::fseek(static_cast<checked_file_stream*>(handle)->file, offset, origin);
    }
    static long DLL_CALLCONV tell(fi_handle handle)
    {
        return std::ftell(static_cast<checked_file_stream*>(handle)->file);
    }
};

// Writes the bitmap to the file; an empty text, or why not.
QString write_freeimage_file(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const QString& path, int flags)
{
    // What the writer says through FreeImage's message callback is its reason when it gives up.
    const freeimage_message_log messages;
    checked_file_stream stream;
    // Read access too: some writers read back what they wrote (TIFF).
    stream.file = std::fopen(QFile::encodeName(path).constData(), "w+b");
    if (!stream.file)
        return QString::fromLocal8Bit(std::strerror(errno));
    FreeImageIO io{checked_file_stream::read, checked_file_stream::write, checked_file_stream::seek,
                   checked_file_stream::tell};
    const bool encoded = FreeImage_SaveToHandle(format, bitmap, &io, &stream, flags);
    if (!stream.failed && (std::fflush(stream.file) != 0 || std::ferror(stream.file))) {
        stream.failed = true;
        stream.error = errno;
    }
    if (std::fclose(stream.file) != 0 && !stream.failed) {
        stream.failed = true;
        stream.error = errno;
    }
    if (stream.failed)
        return QString::fromLocal8Bit(std::strerror(stream.error != 0 ? stream.error : EIO));
    if (encoded)
        return QString();
    if (!messages.messages().empty())
        return QStringLiteral("the %1 writer failed: %2")
            .arg(QString::fromLatin1(FreeImage_GetFormatFromFIF(format)),
                 QString::fromStdString(messages.messages().front()));
    return QStringLiteral("the %1 writer failed").arg(QString::fromLatin1(FreeImage_GetFormatFromFIF(format)));
}

// Why FreeImage cannot write a file of this name, or an empty text when it can.
QString unwritable_type(const QString& path, FREE_IMAGE_FORMAT format)
{
    const QString suffix = QFileInfo(path).suffix();
    if (format == FIF_UNKNOWN)
        return suffix.isEmpty() ? QStringLiteral("the file name has no suffix to choose an image type by")
                                : QStringLiteral("\".%1\" is no image type known for saving").arg(suffix);
    if (!FreeImage_FIFSupportsWriting(format))
        return QStringLiteral("%1 files (\".%2\") can be read but not written")
            .arg(QString::fromLatin1(FreeImage_GetFormatFromFIF(format)), suffix);
    return QString();
}

// Every writer embeds the ICC record it finds on the bitmap. One that is not sound (the load took it as no profile)
// is taken off the bitmap while the writer runs and put back afterwards: the image keeps what it has, and no file
// gets a profile that no colour-managed reader could use, or that makes a writer fail.
class unusable_profile_withheld
{
public:
    explicit unusable_profile_withheld(FIBITMAP* bitmap) : bitmap_(bitmap)
    {
        const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
        if (!record || !record->data || record->size <= 0)
            return;
        if (open_sound_profile(record->data, std::size_t(record->size), profile_check::layout_and_transform))
            return;
        const auto* data = static_cast<const unsigned char*>(record->data);
        bytes_.assign(data, data + record->size);
        // The record's flags (CMYK) stay.
        FreeImage_DestroyICCProfile(bitmap);
    }
    ~unusable_profile_withheld()
    {
        if (!bytes_.empty())
            FreeImage_CreateICCProfile(bitmap_, bytes_.data(), long(bytes_.size()));
    }
    unusable_profile_withheld(const unusable_profile_withheld&) = delete;
    unusable_profile_withheld& operator=(const unusable_profile_withheld&) = delete;

    bool withheld() const { return !bytes_.empty(); }

private:
    FIBITMAP* bitmap_;
    std::vector<unsigned char> bytes_;
};

bool save_qimage(const QImage& image, const QString& path, const std::string& format, int quality)
{
    return image.save(path, format.empty() ? nullptr : format.c_str(), quality);
}

// A new ARGB32 image, or null when the memory cannot be had (the save then fails).
QImage new_argb32(int w, int h)
{
    return QImage(w, h, QImage::Format_ARGB32);
}

template <int N>
bool save_simple(const image_simple<N, unsigned char>& simple, const QString& path, const std::string& format,
                 int quality)
{
    QImage image = new_argb32(simple.width, simple.height);
    if (image.isNull())
        return save_qimage(image, path, format, quality);
    for (int y = 0; y < simple.height; ++y) {
        const unsigned char* source = simple.row(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < simple.width; ++x) {
            if constexpr (N == 4) {
                std::memcpy(&target[x], source + 4 * x, 4);
            } else if constexpr (N == 3) {
                target[x] = qRgba(source[3 * x], source[3 * x + 1], source[3 * x + 2], 255);
            } else {
                target[x] = 0xFF000000u + source[x] * 0x010101u;
            }
        }
    }
    if constexpr (N == 3) {
        return save_qimage(image.convertToFormat(QImage::Format_RGB888), path, format, quality);
    } else if constexpr (N == 1) {
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = 0xFF000000u + unsigned(i) * 0x010101u;
        return save_qimage(image.convertToFormat(QImage::Format_Indexed8, greys), path, format, quality);
    } else {
        return save_qimage(image, path, format, quality);
    }
}

} // namespace

bool image_freeimage::save(const QString& path, std::string, int quality, save_libraries library, int, int) const
{
    return save(path, quality, library);
}

bool image_freeimage::save(const QString& path, int quality, save_libraries library) const
{
    bool exif_written = false;
    return save(path, quality, library, std::string(), exif_written);
}

bool image_freeimage::save(const QString& path, int quality, save_libraries library, const std::string& exif_block,
                           bool& exif_written, QString* failure) const
{
    exif_written = false;
    if (const QString refusal = save_refusal(path, library); !refusal.isEmpty()) {
        std::cerr << "Can't save " << path << ": " << refusal << "." << std::endl;
        if (failure)
            *failure = refusal;
        return false;
    }
    bool written_with_exif = false;
    const file_write_result result = write_file_whole(path, [&](const QString& temporary) {
        return write_file(temporary, quality, library, exif_block, written_with_exif, path);
    });
    if (!result) {
        result.print();
        if (failure)
            *failure = result.reason;
        return false;
    }
    exif_written = written_with_exif;
    return true;
}

namespace {

// The PNG kit's encoder takes 32-bit images whatever the name; others go to FreeImage's writer for the name.
bool png_kit_writes(save_libraries library, FIBITMAP* bitmap)
{
    return library == save_libraries::png_kit && FreeImage_GetBPP(bitmap) == 32;
}

} // namespace

QString image_freeimage::save_refusal(const QString& path, save_libraries library) const
{
    if (!bitmap)
        return QStringLiteral("the image is empty");
    if (png_kit_writes(library, bitmap.get()))
        return QString();
    return unwritable_type(path, FreeImage_GetFIFFromFilename(path.toUtf8().constData()));
}

QString image_freeimage::write_file(const QString& file, int quality, save_libraries library,
                                    const std::string& exif_block, bool& exif_written, const QString& destination) const
{
    exif_written = false;
    if (!bitmap)
        return QStringLiteral("the image is empty");
    const int width = int(FreeImage_GetWidth(bitmap.get()));
    const int height = int(FreeImage_GetHeight(bitmap.get()));

    if (png_kit_writes(library, bitmap.get())) {
        // Each row turned from blue, green, red, alpha to red, green, blue, alpha as the encoder asks for it.
        std::vector<unsigned char> row;
        try {
            row.resize(std::size_t(width) * 4);
        } catch (const std::bad_alloc&) {
            return QStringLiteral("there is not enough memory for %1 x %2 pixels").arg(width).arg(height);
        }
        const auto rgba_row = [&](int y) {
            const unsigned char* source = data_row(y);
            unsigned char* target = row.data();
            for (int x = 0; x < width; ++x) {
                target[4 * x + 0] = source[4 * x + 2];
                target[4 * x + 1] = source[4 * x + 1];
                target[4 * x + 2] = source[4 * x + 0];
                target[4 * x + 3] = source[4 * x + 3];
            }
            return static_cast<const unsigned char*>(row.data());
        };
        return png_kit_write_rows(file, rgba_row, width, height, 4, quality < 50 ? 1 : 0);
    }

    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(file.toUtf8().constData());
    if (const QString unwritable = unwritable_type(file, format); !unwritable.isEmpty())
        return unwritable;
    const unusable_profile_withheld profile(bitmap.get());
    if (profile.withheld())
        std::cerr << "Warning: the image's embedded ICC profile cannot be opened; it was dropped, and "
                  << (destination.isEmpty() ? file : destination) << " is saved without a profile." << std::endl;
    if (format == FIF_JPEG && jpeg_plugin::writes_like_freeimage(bitmap.get())) {
        std::string reason;
        if (!jpeg_plugin::write_top_down_32_bits(bitmap.get(), QFile::encodeName(file).constData(),
                                                 jpeg_quality(quality), exif_block, reason))
            return QString::fromStdString(reason);
        exif_written = !exif_block.empty();
        return QString();
    }
    bool is_copy = false;
    FIBITMAP* target = bitmap_for_save(format, is_copy);
    if (!target)
        return QStringLiteral("the image cannot be brought to 24 bits for this format");
    const bitmap_ptr owned_copy(is_copy ? target : nullptr);
    // Rows are top-down in memory; FreeImage writes scan line 0 as the bottom row. The image's own bitmap is
    // turned back whatever the writer did (the flip allocates nothing, so it cannot fail half-way).
    if (!is_copy)
        flip_rows(target);
    const QString problem = write_freeimage_file(format, target, file, save_flags(format, quality));
    if (!is_copy)
        flip_rows(target);
    return problem;
}

FIBITMAP* image_freeimage::bitmap_for_save(int format_id, bool& is_copy) const
{
    const auto format = FREE_IMAGE_FORMAT(format_id);
    const unsigned bpp = FreeImage_GetBPP(bitmap.get());
    // The CMYK flag itself: FreeImage_GetColorType would read every pixel's alpha to tell RGB from RGBA.
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap.get());
    const bool cmyk = icc && (icc->flags & FIICC_COLOR_IS_CMYK) != 0;
    const bool jpeg_rgba = format == FIF_JPEG && bpp == 32 && !cmyk;
    is_copy = !FreeImage_FIFSupportsExportBPP(format, int(bpp)) || jpeg_rgba;
    if (!is_copy)
        return bitmap.get();
    FIBITMAP* copy = nullptr;
    if (bpp == 32 && FreeImage_GetImageType(bitmap.get()) == FIT_BITMAP) {
        // The common case (an RGBA image to JPEG) in one pass that also turns the rows, into memory that is not
        // zeroed first.
        const int w = int(FreeImage_GetWidth(bitmap.get()));
        const int h = int(FreeImage_GetHeight(bitmap.get()));
        copy = allocate_bitmap_uninitialised(FIT_BITMAP, w, h, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                             FI_RGBA_BLUE_MASK);
        if (!copy)
            return nullptr;
        for (int y = 0; y < h; ++y) {
            const BYTE* source = FreeImage_GetScanLine(bitmap.get(), y);
            BYTE* target = FreeImage_GetScanLine(copy, h - 1 - y);
            // Four bytes per pixel, the fourth overwritten by the next pixel; the last pixel of a row alone, so
            // that nothing is written past the row.
            for (int x = 0; x < w - 1; ++x, source += 4, target += 3)
                std::memcpy(target, source, 4);
            std::memcpy(target, source, 3);
        }
        // As FreeImage's conversion does: resolution and metadata models.
        FreeImage_CloneMetadata(copy, bitmap.get());
    } else {
        copy = FreeImage_ConvertTo24Bits(bitmap.get());
        if (!copy)
            return nullptr;
        flip_rows(copy);
    }
    if (const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap.get()); record && record->data && record->size > 0)
        FreeImage_CreateICCProfile(copy, record->data, record->size);
    return copy;
}

template <typename Impl>
bool image_unified<Impl>::save(const QString& path, std::string format, int quality, save_libraries library,
                               bool copy_exif, bool reset_orientation, bool skip_exif, QString* failure,
                               QString* metadata_failure) const
{
    if (metadata_failure)
        metadata_failure->clear();
    const auto fail = [failure](const QString& reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    if (width() < 1 && height() < 1)
        return fail(QStringLiteral("the image is empty"));
    // The save is one wait for the user: a Cancel in its waits for ExifTool abandons it. A save begun inside another
    // wait's events has its waits refused from the start; that is no Cancel.
    const process_wait wait;
    const bool refused = wait.cancelled();
    const auto cancelled = [&] { return !refused && wait.cancelled(); };
    const QString cancelled_reason = QStringLiteral("the save was cancelled");

    // The tags are gathered before the pixels are written: the file saved may be the one the image came from.
    exif_tag_map tags;
    QString tags_failure;
    if (!skip_exif) {
        if (copy_exif) {
            tags = complete_exif();
            if (cancelled())
                return fail(cancelled_reason);
            if (exif_pending && exif_pending->tags().empty())
                tags_failure = QString("the metadata of \"%1\" could not be copied: %2")
                                   .arg(QFileInfo(exif_pending->path()).fileName(), exif_pending->failure());
            else if (exif_pending && !exif_pending->copy_failure().isEmpty())
                tags_failure = QString("the IPTC lists of \"%1\" could not be copied: %2")
                                   .arg(QFileInfo(exif_pending->path()).fileName(), exif_pending->copy_failure());
        }
        // Every form the file stored these in goes: the XMP copy of the orientation too.
        if (reset_orientation) {
            exiftool::erase_tag(tags, "Orientation");
            tags["Orientation#"] = "1";
        }
        // The size the source's tags give is the source's: its XMP copy would stand beside the saved size.
        for (const char* size : {"ExifImageWidth", "ExifImageHeight", "PixelXDimension", "PixelYDimension"})
            exiftool::erase_tag(tags, size);
        tags["ExifImageWidth"] = QString::number(width());
        tags["ExifImageHeight"] = QString::number(height());
        tags = exiftool::remove_nonwriteable_tags(tags, false);
    }

    std::string exif_block;
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        if (const QString refusal = image.save_refusal(path, library); !refusal.isEmpty()) {
            std::cerr << "Can't save " << path << ": " << refusal << "." << std::endl;
            return fail(refusal);
        }
        if (!skip_exif)
            exif_block = exif_block_for(tags);
    }

    // The pixels and then the tags go into the temporary file of one whole-file write: the file saved appears only
    // once both are done, and a tag write that fails or is killed half-way leaves the pixels as they were written.
    const file_write_result result = write_file_whole(path, [&](const QString& temporary) {
        bool exif_written = false;
        bool written = false;
        if constexpr (std::is_same_v<Impl, image_freeimage>) {
            const QString problem = image.write_file(temporary, quality, library, exif_block, exif_written, path);
            if (!problem.isEmpty())
                return problem;
            written = true;
        } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
            written = save_qimage(image, temporary, format, quality);
        } else {
            written = save_simple(image, temporary, format, quality);
        }
        // Qt's writers keep their reason to themselves.
        if (!written)
            return QStringLiteral("Qt's image writer failed");
        if (QFileInfo(temporary).size() <= 0)
            return QStringLiteral("the image writer wrote nothing");
        if (skip_exif || exif_written)
            return QString();
        QString reason;
        // The Qt-written kinds may take their type from the format text.
        const QString suffix = QFileInfo(path).suffix().toLower();
        const QString type = suffix.isEmpty() ? QString::fromStdString(format).toLower() : suffix;
        // No command for a type ExifTool cannot write.
        if (!exiftool_data::writable_file_extensions.count(type))
            reason = exiftool_data::type_cannot_carry_tags;
        else if (!exiftool::write_tags(temporary, tags, &reason) && reason.isEmpty())
            reason = QStringLiteral("ExifTool could not write it");
        // Nothing is lost when the file says the same itself.
        if (reason == exiftool_data::type_cannot_carry_tags && only_what_the_pixels_say(tags))
            reason.clear();
        if (cancelled())
            return cancelled_reason;
        if (!reason.isEmpty()) {
            std::cerr << "Warning: the metadata could not be written to " << path << " (" << reason
                      << "); the image was saved without it." << std::endl;
            tags_failure = QString("its metadata could not be written: %1").arg(reason);
        }
        return QString();
    });
    if (!result) {
        if (!cancelled())
            result.print();
        return fail(result.reason);
    }
    if (metadata_failure)
        *metadata_failure = tags_failure;
    return true;
}

template bool image_unified<image_freeimage>::save(const QString&, std::string, int, save_libraries, bool, bool, bool,
                                                   QString*, QString*) const;
template bool image_unified<image_crossbreed>::save(const QString&, std::string, int, save_libraries, bool, bool, bool,
                                                    QString*, QString*) const;
template bool image_unified<image_simple<1, unsigned char>>::save(const QString&, std::string, int, save_libraries,
                                                                  bool, bool, bool, QString*, QString*) const;
template bool image_unified<image_simple<3, unsigned char>>::save(const QString&, std::string, int, save_libraries,
                                                                  bool, bool, bool, QString*, QString*) const;
template bool image_unified<image_simple<4, unsigned char>>::save(const QString&, std::string, int, save_libraries,
                                                                  bool, bool, bool, QString*, QString*) const;

} // namespace lv
