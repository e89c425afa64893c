// Loading: the container's load for every image kind and the FreeImage kind's decoder.

#include "lv/foundation/process_wait.h"
#include "lv/foundation/qstring_ostream.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/bitmap_memory.h"
#include "lv/image/exif_structure.h"
#include "lv/image/exiftool.h"
#include "lv/image/freeimage_file_extensions.h"
#include "lv/image/freeimage_memory_stream.h"
#include "lv/image/freeimage_message_log.h"
#include "lv/image/image_declared_size.h"
#include "lv/image/image_file.h"
#include "lv/image/image_simple.h"
#include "lv/image/jpeg_marker_walker.h"
#include "lv/image/jpeg_plugin.h"
#include "lv/image/monitor_profile_helper.h"
#include "lv/image/out_of_process_decoder.h"
#include "lv/image/pending_exif_tags.h"
#include "lv/image/pixel_normalisation.h"
#include "lv/image/raw_plugin.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace lv {

namespace {

// A longer file is first judged by this much of its head: an unknown format or a refused declared size is told
// without reading the rest.
constexpr std::uint64_t head_bytes = std::uint64_t(1) << 20;
// The largest file read whole (a QByteArray's reach).
constexpr std::uint64_t largest_file_bytes = 2000000000;

int orientation_code(const QString& text)
{
    static const std::pair<const char*, int> codes[] = {
        {"Rotate 180", 3},
        {"Mirror vertical", 4},
        {"Mirror horizontal and rotate 270 CW", 5},
        {"Rotate 270 CW", 6},
        {"Mirror horizontal and rotate 90 CW", 7},
        {"Rotate 90 CW", 8},
        {"Mirror horizontal", 2},
    };
    for (const auto& [name, code] : codes)
        if (text.contains(QLatin1String(name)))
            return code;
    return 0;
}

// Whether the bytes are a JPEG file, which the program's own hardened decoder reads; every other format is decoded
// in the decoder process, which finds it there.
bool is_jpeg(const QByteArray& bytes)
{
    freeimage_memory_stream stream{reinterpret_cast<const unsigned char*>(bytes.constData()), long(bytes.size())};
    FreeImageIO io = freeimage_memory_stream::io();
    return FreeImage_ValidateFromHandle(FIF_JPEG, &io, &stream) != FALSE;
}

const char* colour_space_name(cmsColorSpaceSignature space)
{
    switch (space) {
    case cmsSigGrayData:
        return "grey";
    case cmsSigCmykData:
        return "CMYK";
    case cmsSigLabData:
        return "Lab";
    default:
        return "not RGB";
    }
}

// Whether the head of a file names a format by its signature or the file's name by its suffix. Camera files are
// left out: their test is LibRaw's parser, which runs in the decoder process only.
bool format_known(const QByteArray& head, const QByteArray& file_name)
{
    freeimage_memory_stream stream{reinterpret_cast<const unsigned char*>(head.constData()), long(head.size())};
    FreeImageIO io = freeimage_memory_stream::io();
    for (int i = 0, count = FreeImage_GetFIFCount(); i < count; ++i) {
        const auto format = FREE_IMAGE_FORMAT(i);
        const char* name = FreeImage_GetFormatFromFIF(format);
        if (format == FIF_RAW || !name || std::strcmp(name, "RAW") == 0)
            continue;
        stream.position = 0;
        if (FreeImage_ValidateFromHandle(format, &io, &stream))
            return true;
    }
    return FreeImage_GetFIFFromFilename(file_name.constData()) != FIF_UNKNOWN;
}

// What the head of a longer JPEG file already tells, before the rest is read: that its declared size is refused,
// and why. Empty when the rest must be read to know.
QString refusal_from_head(const QByteArray& head, std::uint64_t file_bytes)
{
    return image_declared_size_refusal(jpeg_plugin::format(), reinterpret_cast<const unsigned char*>(head.constData()),
                                       std::size_t(head.size()), image_decoding::in_program, available_memory_bytes(),
                                       file_bytes);
}

struct pixel_block_deleter
{
    void operator()(void* block) const { free_pixel_block(block); }
};

// What the load needs of the file's metadata, from the head of a JPEG or the directories of a TIFF file (files named
// as camera files aside: ExifTool reads them by rules of their own, and the reader refuses the maker notes and DNG
// tags of those named otherwise); not known for other files or when the file cannot be read. A JPEG's segments before
// the scan nearly always fit in the first 64 KB; a longer head is read only when they do not.
exif_essentials essentials_from_file(const QString& path, bool camera_name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    constexpr qint64 first_bytes = 64 << 10;
    QByteArray head = file.read(first_bytes);
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
        if (camera_name)
            return {};
        const tiff_file_reader read = [&file](std::uint64_t offset, std::size_t count, unsigned char* target) {
            if (!file.seek(qint64(offset)))
                return std::int64_t(-1);
            return std::int64_t(file.read(reinterpret_cast<char*>(target), qint64(count)));
        };
        return read_tiff_exif_essentials(read, std::uint64_t(file.size()));
    }
    exif_essentials found =
        read_jpeg_exif_essentials(reinterpret_cast<const unsigned char*>(head.constData()), std::size_t(head.size()));
    if (!found.known && head.size() == first_bytes) {
        head += file.read(qint64(head_bytes) - first_bytes);
        found = read_jpeg_exif_essentials(reinterpret_cast<const unsigned char*>(head.constData()),
                                          std::size_t(head.size()));
    }
    return found;
}

} // namespace

image_freeimage::image_freeimage(const QString& path, bool, const exif_tag_map& tags)
{
    init();
    load(path, tags);
}

void image_freeimage::clear()
{
    bitmap.reset();
    icc_profile.reset();
    destroy_transforms();
    generation_.renew();
}

void image_freeimage::fail_load(const QString& name, const QString& reason)
{
    clear();
    load_failure = reason;
    std::cerr << "Can't load " << name << ". " << reason << std::endl;
}

void image_freeimage::cancel_load()
{
    clear();
    load_failure.clear();
    load_damage.clear();
    load_was_cancelled = true;
}

void image_freeimage::load(QString path, const exif_tag_map& tags)
{
    const QByteArray file_name = path.toUtf8();
    clear();
    load_failure.clear();
    load_damage.clear();
    load_was_cancelled = false;
    // A missing or empty file prints nothing: the caller knows the path and says so.
    image_file file(path);
    if (!file.is_open()) {
        if (image_file::is_special_file(path))
            return fail_load(path, file.failure());
        load_failure = file.failure();
        return;
    }
    if (file.size() == 0) {
        load_failure = QStringLiteral("The file is empty.");
        return;
    }
    QByteArray bytes;
    std::unique_ptr<void, pixel_block_deleter> block;
    try {
        const bool jpeg = is_jpeg(file.read(0, 64));
        // A JPEG file is read into one block of pixel memory, its head first: a large file's block lies on huge
        // pages, so reading it costs a few page faults instead of one per 4 KB.
        if (jpeg && file.descriptor() >= 0 && file.size() <= largest_file_bytes)
            block.reset(allocate_pixel_block(std::size_t(file.size())));
        if (block) {
            char* data = static_cast<char*>(block.get());
            const std::uint64_t head = std::min(file.size(), head_bytes);
            std::int64_t done = file.read_into(0, head, data);
            if (done == std::int64_t(head) && file.size() > head_bytes) {
                const QString refusal = refusal_from_head(QByteArray::fromRawData(data, int(head)), file.size());
                if (!refusal.isEmpty())
                    return fail_load(path, refusal);
                const std::int64_t rest = file.read_into(head, file.size() - head, data + head);
                done = rest < 0 ? rest : done + rest;
            }
            if (std::uint64_t(std::max<std::int64_t>(done, 0)) != file.size())
                return fail_load(path, QStringLiteral("The file cannot be read to its end."));
            return decode(QByteArray::fromRawData(data, int(done)), &path, &file_name, tags);
        }
        if (jpeg && file.size() > head_bytes) {
            const QString refusal = refusal_from_head(file.read(0, head_bytes), file.size());
            if (!refusal.isEmpty())
                return fail_load(path, refusal);
        }
        if (!jpeg && file.size() > largest_file_bytes && !format_known(file.read(0, 4096), file_name))
            return fail_load(path, QStringLiteral("Unknown image format."));
        if (file.size() > largest_file_bytes)
            return fail_load(path,
                             QString("The file is %1 bytes long, more than the %2 bytes the image loader can read.")
                                 .arg(file.size())
                                 .arg(largest_file_bytes));
        // Other formats go to the decoder process, which reads the file itself: the program never holds it.
        if (!jpeg && file.descriptor() >= 0)
            return decode(bytes, &path, &file_name, tags, &file);
        bytes = file.read(0, file.size());
    } catch (const std::bad_alloc&) {
        return fail_load(path, QString("Not enough memory to read %1 bytes.").arg(file.size()));
    }
    if (std::uint64_t(bytes.size()) != file.size())
        return fail_load(path, QStringLiteral("The file cannot be read to its end."));
    decode(bytes, &path, &file_name, tags);
}

void image_freeimage::loadFromData(const QByteArray& data, const exif_tag_map& tags)
{
    init();
    decode(data, nullptr, nullptr, tags);
}

namespace {

// The bitmap as decoded, rows already top-down, and the format it was decoded as; or why there is none.
struct decoded_pixels
{
    image_freeimage::bitmap_ptr bitmap;
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    QString format_name;
    QString failure;
    // The decoder's word that the data is truncated or corrupt, where it decoded what there was.
    QString damage;
    bool turned = false;
    bool cancelled = false;
};

// The component count of a JPEG's frame header; 0 when there is none.
int jpeg_frame_components(const QByteArray& bytes)
{
    jpeg_marker_walker walker(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    const std::optional<jpeg_marker_walker::segment> frame = walker.first_frame();
    return frame ? frame->payload[5] : 0;
}

// Whether the load converts pixels of this embedded profile to the non-D50 fallback: a conversion made on 16-bit
// pixels, whose result narrowing them first would change. Another profile the load keeps or replaces by a D50 one.
bool non_d50_conversion_follows(const void* data, std::size_t size, const non_d50_options& options)
{
    if (options.ignore || !data || size == 0)
        return false;
    const image_freeimage::profile_ptr profile(cmsOpenProfileFromMem(data, cmsUInt32Number(size)));
    return profile && cmsGetColorSpace(profile.get()) == cmsSigRgbData && !profile_header_is_d50(data, size);
}

// The JPEG plugin's bitmap and the messages it sent, or that the user cancelled the decode.
struct jpeg_decode
{
    image_freeimage::bitmap_ptr bitmap;
    std::vector<std::string> messages;
    bool cancelled = false;
};

jpeg_decode decode_jpeg_here(freeimage_memory_stream stream, int flags, const std::atomic<bool>* cancel,
                             std::atomic<double>* progress)
{
    jpeg_decode result;
    const freeimage_message_log messages;
    jpeg_plugin::set_cancel_flag(cancel);
    jpeg_plugin::set_progress_fraction(progress);
    try {
        FreeImageIO io = freeimage_memory_stream::io();
        result.bitmap.reset(FreeImage_LoadFromHandle(FREE_IMAGE_FORMAT(jpeg_plugin::format()), &io, &stream, flags));
    } catch (const std::bad_alloc&) {
        freeimage_message_log::record("Not enough memory for the decoder");
    }
    jpeg_plugin::set_cancel_flag(nullptr);
    jpeg_plugin::set_progress_fraction(nullptr);
    result.messages = messages.messages();
    return result;
}

// Decodes with the JPEG plugin. Where the thread's wait handler lets the user cancel (the window), the decode runs
// on a thread of its own while this one waits through the handler, as for the decoder process: a large image or a
// file of many scans takes seconds, and the window keeps answering meanwhile. Cancel ends the decode at its next row
// group and gives its memory back. The handler hears how far the decode has come, so that it can tell a decode about
// to end from a long one.
jpeg_decode decode_jpeg(const freeimage_memory_stream& stream, int flags)
{
    process_wait wait;
    if (!wait.handled())
        return decode_jpeg_here(stream, flags, nullptr, nullptr);
    if (wait.cancelled()) {
        jpeg_decode cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    jpeg_decode result;
    std::atomic<bool> cancel{false}, done{false};
    // Negative until libjpeg's first estimate.
    std::atomic<double> progress{-1};
    QAbstractEventDispatcher* const waiter = QAbstractEventDispatcher::instance();
    std::thread decoder;
    try {
        decoder = std::thread([&] {
            result = decode_jpeg_here(stream, flags, &cancel, &progress);
            done.store(true, std::memory_order_release);
            // Wakes the waiting thread's event loop at once rather than at the end of its slice.
            if (waiter)
                waiter->wakeUp();
        });
    } catch (const std::system_error&) {
        return decode_jpeg_here(stream, flags, nullptr, nullptr);
    }
    // Whatever leaves the wait (an exception from an event it runs too) ends and joins the decode first: a thread
    // left joinable would end the program.
    struct joined_on_exit
    {
        std::thread& thread;
        std::atomic<bool>& cancel;
        ~joined_on_exit()
        {
            if (!thread.joinable())
                return;
            cancel.store(true, std::memory_order_relaxed);
            thread.join();
        }
    } joined{decoder, cancel};
    // Slices bound the wait for a wake-up that is lost; the decoder's end shortens them.
    constexpr int slice_ms = 50;
    double reported = -1;
    while (!done.load(std::memory_order_acquire)) {
        // Only what goes forward: libjpeg's estimate for a file of more scans than it expects steps back at each.
        if (const double fraction = progress.load(std::memory_order_relaxed); fraction > reported) {
            wait.report_progress(fraction);
            reported = fraction;
        }
        if (!wait.wait_for(slice_ms)) {
            cancel.store(true, std::memory_order_relaxed);
            break;
        }
    }
    decoder.join();
    if (cancel.load(std::memory_order_relaxed)) {
        result.bitmap.reset();
        result.cancelled = true;
        // libjpeg's buffers came from the decoder thread's own heap: handed back to the system, not kept for later.
        malloc_trim(0);
    }
    return result;
}

// Decodes and turns the rows top-down (FreeImage's scan line 0 is the bottom row): a JPEG here, with the pixels
// turned by the orientation code turn (0 for none) while they are decoded when the plugin can; every other format
// in the decoder process, from the open file when there is one, 16-bit RGBA answers converted to 32 bits as they
// are read when narrow says so for their format and profile.
decoded_pixels decode_pixels(const QByteArray& bytes, const image_file* file, int turn, const QString& name,
                             const std::function<bool(const QString&, const void*, std::size_t)>& narrow)
{
    decoded_pixels result;
    if (file || !is_jpeg(bytes)) {
        out_of_process_decoder decoder;
        decoder.narrow_rgba16 = narrow;
        out_of_process_decoder::result decoded =
            file ? decoder.decode_file(file->descriptor(), file->size(), name, QFileInfo(name).suffix())
                 : decoder.decode_data(bytes, name);
        result.bitmap = std::move(decoded.bitmap);
        result.format_name = decoded.format;
        result.failure = decoded.failure;
        result.damage = decoded.damage;
        result.cancelled = decoded.cancelled;
        // LibRaw turns a camera file's picture upright by the orientation it finds where the camera's maker keeps it.
        result.turned = result.bitmap && result.format_name == QLatin1String(raw_plugin::format_name);
        return result;
    }
    result.format = FREE_IMAGE_FORMAT(jpeg_plugin::format());
    result.format_name = QStringLiteral("JPEG");
    const freeimage_memory_stream stream{reinterpret_cast<const unsigned char*>(bytes.constData()), long(bytes.size())};
    // Forged or truncated headers are refused before anything is allocated for them. The file is read already: what
    // it holds is part of the load's memory.
    result.failure =
        image_declared_size_refusal(result.format, stream.data, std::size_t(stream.size), image_decoding::in_program,
                                    available_memory_bytes() + std::uint64_t(bytes.size()));
    if (!result.failure.isEmpty())
        return result;
    const int flags = JPEG_ACCURATE | jpeg_plugin::top_down_32_bits | jpeg_plugin::toolkit_memory |
                      jpeg_plugin::memory_source | jpeg_plugin::turn_flag(turn);
    jpeg_decode decoded = decode_jpeg(stream, flags);
    result.bitmap = std::move(decoded.bitmap);
    if (decoded.cancelled) {
        result.cancelled = true;
        return result;
    }
    if (!result.bitmap) {
        // The decoder's last word (it has reached standard error too) is why it stopped.
        result.failure = QStringLiteral("The JPEG data cannot be decoded.");
        if (!decoded.messages.empty())
            result.failure = QString("The JPEG data cannot be decoded: %1.")
                                 .arg(QString::fromStdString(decoded.messages.back()).trimmed());
        if (const int components = jpeg_frame_components(bytes);
            components > 0 && components != 1 && components != 3 && components != 4)
            result.failure = QString("The JPEG data has %1 colour components; only 1 (grey), 3 (colour) and 4 "
                                     "(CMYK) can be read.")
                                 .arg(components);
        return result;
    }
    // JPEG pixels arrive top-down.
    result.damage = QString::fromStdString(jpeg_plugin::damage(result.bitmap.get()));
    result.turned = jpeg_plugin::was_turned(result.bitmap.get());
    return result;
}

// The image profile and its serialised bytes, or why there is none.
struct profile_choice
{
    image_freeimage::profile_ptr profile;
    std::vector<unsigned char> bytes;
    QString failure;
};

// The embedded profile (the bitmap's ICC record; the decoder process puts a PNG's iCCP chunk, which FreeImage does
// not keep, there), kept only when it describes RGB pixels.
bool take_embedded_profile(FIBITMAP* bitmap, const QString& name, profile_choice& choice)
{
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    if (record && record->data && record->size > 0) {
        const auto* data = static_cast<const unsigned char*>(record->data);
        choice.bytes.assign(data, data + record->size);
    }
    if (choice.bytes.empty())
        return false;
    // The layout alone: the load's transform below judges the rest.
    choice.profile = open_sound_profile(choice.bytes.data(), choice.bytes.size(), profile_check::layout);
    std::cout << name << " has embedded ICC profile. Description: "
              << monitor_profile_helper::get_profile_description(choice.profile.get()) << std::endl;
    if (choice.profile && cmsGetColorSpace(choice.profile.get()) != cmsSigRgbData) {
        // The pixels are RGB now; a grey or CMYK profile would put them in the wrong colour space.
        std::cout << name << ": the embedded profile is a " << colour_space_name(cmsGetColorSpace(choice.profile.get()))
                  << " profile, not an RGB profile. Assuming sRGB" << std::endl;
        choice.profile = create_srgb_profile();
        choice.bytes = profile_bytes(choice.profile.get());
    }
    return true;
}

// A profile inferred from the EXIF colour-space tags, or sRGB.
void infer_profile(const exif_tag_map& tags, const QString& name, profile_choice& choice)
{
    std::cout << name << " has no embedded ICC profile. Trying EXIF... ";
    const auto colour_space = tags.find("ColorSpace");
    const auto interop = tags.find("InteropIndex");
    if (colour_space == tags.end()) {
        std::cout << "EXIF profile detection failed or not available. Assuming sRGB" << std::endl;
        choice.profile = create_srgb_profile();
    } else if (colour_space->second == "Uncalibrated" && interop != tags.end() && interop->second.left(3) == "R03") {
        std::cout << "AdobeRGB profile detected" << std::endl;
        QFile resource(":/data/icc/AdobeRGB1998.icc");
        if (!resource.open(QIODevice::ReadOnly)) {
            std::cout << "Couldn't load embedded AdobeRGB profile!" << std::endl;
            choice.failure = QStringLiteral("The program's Adobe RGB (1998) profile cannot be read.");
            return;
        }
        const QByteArray adobe = resource.readAll();
        choice.profile.reset(cmsOpenProfileFromMem(adobe.constData(), cmsUInt32Number(adobe.size())));
    } else if (colour_space->second == "sRGB") {
        std::cout << "sRGB profile detected" << std::endl;
        choice.profile = create_srgb_profile();
    } else {
        std::cout << "Can't figure out color profile via EXIF! Assuming sRGB" << std::endl;
        choice.profile = create_srgb_profile();
    }
    if (!choice.profile) {
        choice.failure = QStringLiteral("The colour profile cannot be created.");
        return;
    }
    choice.bytes = profile_bytes(choice.profile.get());
}

profile_choice choose_profile(FIBITMAP* bitmap, const exif_tag_map& tags, const QString& name)
{
    profile_choice choice;
    if (!take_embedded_profile(bitmap, name, choice))
        infer_profile(tags, name, choice);
    return choice;
}

} // namespace

void image_freeimage::decode(const QByteArray& bytes, const QString* path, const QByteArray*, const exif_tag_map& tags,
                             const image_file* file)
{
    turned_while_decoding = false;
    decoded_as_camera_file = false;
    clear();
    load_failure.clear();
    load_damage.clear();
    load_was_cancelled = false;
    if (bytes.isEmpty() && !file) {
        load_failure = QStringLiteral("The data is empty.");
        return;
    }
    const QString name = path ? *path : QString("Image");
    // The decoder and the wait for ExifTool's tags are one wait for the user: cancelling either cancels the load.
    const process_wait wait(name);
    try {
        const int turn = turn_while_decoding;
        turn_while_decoding = 0;
        pending_exif_tags* const tags_read = tags_read_while_decoding;
        tags_read_while_decoding = nullptr;
        const bool narrow = keep_32_bits;
        keep_32_bits = false;
        std::function<bool(const QString&, const void*, std::size_t)> narrowing;
        if (narrow)
            narrowing = [options = non_d50](const QString& format, const void* profile, std::size_t size) {
                // A camera file's adjustments are made on its 16 bits.
                return format != QLatin1String(raw_plugin::format_name) &&
                       !non_d50_conversion_follows(profile, size, options);
            };
        decoded_pixels decoded = decode_pixels(bytes, file, turn, name, narrowing);
        turned_while_decoding = decoded.turned;
        decoded_as_camera_file = decoded.bitmap && decoded.format_name == QLatin1String(raw_plugin::format_name);
        if (decoded.cancelled)
            return cancel_load();
        if (!decoded.bitmap)
            return fail_load(name, decoded.failure);
        bitmap = std::move(decoded.bitmap);
        generation_.renew();
        if (!decoded.damage.isEmpty()) {
            const bool jpeg = decoded.format == FREE_IMAGE_FORMAT(jpeg_plugin::format());
            load_damage = QString("The file is truncated or damaged: %1. It was read as far as it goes; %2 does not "
                                  "come from the file.")
                              .arg(decoded.damage.trimmed(), jpeg ? QStringLiteral("the flat grey part of the image")
                                                                  : QStringLiteral("what could not be read"));
            std::cerr << name << ": " << load_damage << std::endl;
        }

        // An unsupported depth keeps the decoded bitmap, without profile or transforms.
        const unsigned bpp = FreeImage_GetBPP(bitmap.get());
        if (!supported_pixel_depth(bpp)) {
            load_failure = QString("Unsupported bits per pixel %1.").arg(bpp);
            std::cerr << "Can't load " << (path ? name : QString("image")) << ". Unsupported bits per pixel " << bpp
                      << std::endl;
            return;
        }

        profile_choice profile = choose_profile(bitmap.get(), tags_read ? tags_read->tags() : tags, name);
        if (wait.cancelled())
            return cancel_load();
        if (!profile.failure.isEmpty())
            return fail_load(name, profile.failure);
        icc_profile = std::move(profile.profile);

        if (!normalise_pixel_type(name))
            return;

        if (!profile.bytes.empty())
            FreeImage_CreateICCProfile(bitmap.get(), profile.bytes.data(), long(profile.bytes.size()));
        apply_non_d50_fallback();
        profile_ptr srgb = create_srgb_profile();
        create_transform(icc_profile.get(), srgb.get(), 0);
        if (icc_profile && !icc_profile_transform) {
            // The record stays with the bitmap, as one Little CMS cannot open does: a save leaves it out.
            std::cerr << name << ": no colour transform can be built from the embedded ICC profile; the image is "
                      << "taken as having no profile and shown as sRGB." << std::endl;
            icc_profile.reset();
            destroy_transforms();
        }
    } catch (const std::bad_alloc&) {
        fail_load(name, QStringLiteral("Not enough memory."));
    }
}

bool image_freeimage::normalise_pixel_type(const QString& name)
{
    FIBITMAP* decoded = bitmap.get();
    const int width = int(FreeImage_GetWidth(decoded));
    const int height = int(FreeImage_GetHeight(decoded));
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(decoded);
    const pixel_normalisation normalisation = pixel_normalisation_of(decoded);
    bitmap_ptr converted;
    switch (normalisation) {
    case pixel_normalisation::none:
        return true;
    case pixel_normalisation::to_32_bits:
        converted.reset(normalise_to_32_bits(decoded));
        break;
    case pixel_normalisation::to_rgba16:
        if (type == FIT_RGB16) {
            converted.reset(FreeImage_ConvertToRGBA16(decoded));
            break;
        }
        converted.reset(FreeImage_AllocateT(FIT_RGBA16, width, height, 64));
        if (!converted)
            break;
        for (int y = 0; y < height; ++y)
            row_to_rgba16(type, FreeImage_GetScanLine(decoded, y),
                          reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(converted.get(), y)), unsigned(width));
        // Grey keeps its resolution, as FreeImage's conversions of it did; float RGB(A) has that of a new bitmap.
        if (type != FIT_RGBF && type != FIT_RGBAF) {
            FreeImage_SetDotsPerMeterX(converted.get(), FreeImage_GetDotsPerMeterX(decoded));
            FreeImage_SetDotsPerMeterY(converted.get(), FreeImage_GetDotsPerMeterY(decoded));
        }
        break;
    }
    if (!converted) {
        // These conversions fail only for want of memory; the decoded type is no usable image.
        const int bits = normalisation == pixel_normalisation::to_rgba16 ? 64 : 32;
        fail_load(name, QString("Not enough memory for %1 x %2 pixels at %3 bits.").arg(width).arg(height).arg(bits));
        return false;
    }
    bitmap = std::move(converted);
    generation_.renew();
    return true;
}

template <typename Impl>
bool image_unified<Impl>::load(const QString& path, bool without_metadata, bool reserved, bool apply_orientation)
{
    // The load is one wait for the user, ExifTool's and the decoder's together; none begins inside another's events.
    const process_wait wait(path);
    // ExifTool's read of a camera or TIFF file, started beside the decoder.
    std::shared_ptr<pending_exif_tags> read_while_decoding;
    const auto cancelled = [this, &read_while_decoding] {
        // Nothing keeps working for a load the user cancelled.
        if (read_while_decoding)
            read_while_decoding->cancel();
        image = Impl();
        if constexpr (std::is_same_v<Impl, image_freeimage>)
            image.cancel_load();
        return false;
    };
    tags_failure.clear();
    if (wait.cancelled())
        return cancelled();
    int orientation = 0;
    if (path.startsWith(':') || without_metadata) {
        image = Impl(path, reserved, exif);
    } else {
        const QString suffix = QFileInfo(path).suffix().toLower();
        is_jpeg = suffix == "jpg" || suffix == "jpeg";
        is_tiff = suffix == "tif" || suffix == "tiff";
        // The name picks the road to the tags, before anything is decoded; whether the file is a camera file is the
        // decoder's finding, and Qt's readers take none for one.
        bool camera_name = false;
        for (const QString& pattern : freeimage_file_extensions::filter_raw())
            if (pattern.mid(2) == suffix)
                camera_name = true;
        is_raw = false;

        // ExifTool would block on a FIFO as a decoder would; the decoder refuses it with a message. A JPEG whose
        // one Exif block, or a TIFF file whose directories, say all the load needs is not held up by ExifTool: its
        // tags are read when asked for.
        exif_pending.reset();
        exif_tag_map decoder_tags;
        if (image_file::is_special_file(path)) {
            exif.clear();
        } else if (std::is_same_v<Impl, image_freeimage> && QFileInfo(path).size() > qint64(largest_file_bytes)) {
            // Refused below before the file is read: ExifTool would read all of it first.
            exif.clear();
        } else if (const exif_essentials early = essentials_from_file(path, camera_name); early.known) {
            exif = {{"Orientation", QString::fromStdString(early.orientation)}};
            if (!early.colour_space.empty())
                decoder_tags["ColorSpace"] = QString::fromStdString(early.colour_space);
            if (!early.interop_index.empty())
                decoder_tags["InteropIndex"] = QString::fromStdString(early.interop_index);
            exif_pending = std::make_shared<pending_exif_tags>(path);
        } else if (std::is_same_v<Impl, image_freeimage> && (camera_name || is_tiff)) {
            // A file named as a camera file (which LibRaw turns upright) or a TIFF file its directories do not settle
            // (turned after decoding) needs no tag before its decode: ExifTool reads its tags while the decoder
            // decodes it.
            exif.clear();
            read_while_decoding = std::make_shared<pending_exif_tags>(path);
            read_while_decoding->start();
        } else {
            const auto read = std::make_shared<pending_exif_tags>(path);
            exif = read->tags();
            if (wait.cancelled())
                return cancelled();
            // A read that failed stays with the image, which then says why it lacks the file's tags; one whose lists a
            // copy settles first, to settle them.
            if (!read->failure().isEmpty() || read->has_unsettled_lists())
                exif_pending = read;
            tags_failure = read->failure();
            decoder_tags = exif;
        }
        if (apply_orientation && !read_while_decoding && (std::is_same_v<Impl, image_freeimage> || !is_tiff))
            orientation = orientation_code(exif["Orientation"]);

        if constexpr (std::is_same_v<Impl, image_freeimage>) {
            // The file constructor's work, with the JPEG decoder told to turn the image as it decodes it: no second
            // full-size bitmap and no extra pass.
            image_freeimage decoded;
            decoded.turn_while_decoding = orientation;
            decoded.tags_read_while_decoding = read_while_decoding.get();
            decoded.non_d50 = non_d50;
            // The decode keeps a camera file's 16 bits for the adjustments below.
            decoded.keep_32_bits = keep_32_bits;
            decoded.load(path, decoder_tags);
            decoded.tags_read_while_decoding = nullptr;
            if (decoded.load_cancelled())
                return cancelled();
            if (decoded.turned_while_decoding)
                orientation = 0;
            if (read_while_decoding) {
                exif = read_while_decoding->tags();
                if (wait.cancelled())
                    return cancelled();
                if (!read_while_decoding->failure().isEmpty() || read_while_decoding->has_unsettled_lists())
                    exif_pending = read_while_decoding;
                tags_failure = read_while_decoding->failure();
                const QString orientation_text = exif["Orientation"];
                if (apply_orientation && !decoded.turned_while_decoding)
                    orientation = orientation_code(orientation_text);
            }
            is_raw = decoded.decoded_as_camera_file;
            image = std::move(decoded);
        } else {
            image = Impl(path, reserved, decoder_tags);
            if (wait.cancelled())
                return cancelled();
        }
    }
    // A load that runs out of memory or fails an internal check after decoding leaves no half-turned or
    // half-stretched image behind, and says why.
    auto drop = [&](const QString& reason) {
        image = Impl();
        if constexpr (std::is_same_v<Impl, image_freeimage>)
            image.fail_load(path, reason);
        else
            std::cerr << "Can't load " << path << ". " << reason << std::endl;
        return false;
    };
    const char* step = "to turn the image upright";
    try {
        if (orientation)
            correct_orientation(orientation);
        step = "for the RAW adjustments";
        if (is_raw) {
            gamma(0.45454544f);
            adjust_black_white(0.1f);
        }
    } catch (const std::bad_alloc&) {
        return drop(QString("Not enough memory %1.").arg(step));
    } catch (const lv::assertion_failure& assertion) {
        return drop(QString::fromStdString(assertion.what()).trimmed());
    }
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return bool(image);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        return !image.isNull();
    else
        return image.data != nullptr;
}

template <typename Impl> exif_tag_map image_unified<Impl>::complete_exif() const
{
    if (!exif_pending)
        return exif;
    const exif_tag_map& read = exif_pending->tags();
    if (read.empty())
        return exif;
    exif_tag_map tags = exif_pending->tags_to_copy();
    // What the load found or a caller set since stands over ExifTool's answer, and over the values as the file stores
    // them, which ExifTool gave beside a printed one it replaces. What the map holds as the read gave it stands for
    // nothing more: the copy's settled lists stay.
    for (const auto& [name, value] : exif) {
        const auto as_read = read.find(name);
        if (as_read != read.end() && as_read->second == value)
            continue;
        const auto found = tags.find(name);
        if (found != tags.end() && found->second != value && !name.endsWith('#'))
            exiftool::erase_tag(tags, name);
        tags[name] = value;
    }
    return tags;
}

template <typename Impl> void image_unified<Impl>::settle_exif()
{
    if (!exif_pending)
        return;
    exif = complete_exif();
    if (exif_pending->failure().isEmpty())
        exif_pending.reset();
}

template exif_tag_map image_unified<image_freeimage>::complete_exif() const;
template exif_tag_map image_unified<image_crossbreed>::complete_exif() const;
template exif_tag_map image_unified<image_simple<1, unsigned char>>::complete_exif() const;
template exif_tag_map image_unified<image_simple<3, unsigned char>>::complete_exif() const;
template exif_tag_map image_unified<image_simple<4, unsigned char>>::complete_exif() const;
template void image_unified<image_freeimage>::settle_exif();
template void image_unified<image_crossbreed>::settle_exif();
template void image_unified<image_simple<1, unsigned char>>::settle_exif();
template void image_unified<image_simple<3, unsigned char>>::settle_exif();
template void image_unified<image_simple<4, unsigned char>>::settle_exif();

template bool image_unified<image_freeimage>::load(const QString&, bool, bool, bool);
template bool image_unified<image_crossbreed>::load(const QString&, bool, bool, bool);
template bool image_unified<image_simple<1, unsigned char>>::load(const QString&, bool, bool, bool);
template bool image_unified<image_simple<3, unsigned char>>::load(const QString&, bool, bool, bool);
template bool image_unified<image_simple<4, unsigned char>>::load(const QString&, bool, bool, bool);

} // namespace lv
