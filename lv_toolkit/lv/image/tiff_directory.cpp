#include "lv/image/tiff_directory.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv {

namespace {

// The file's bytes as libtiff's client: read through a position, and offered whole as the mapped file, so that the
// directory is read in place (libtiff checks every offset and count against the size it is given).
struct memory_client
{
    const unsigned char* data;
    toff_t size;
    toff_t position;
    // libtiff's first error about this data, and its first error or warning about the profile (one it cannot read
    // is mostly a tag it ignores with a warning).
    std::string error, profile_message;
};

memory_client& client_of(thandle_t handle)
{
    return *static_cast<memory_client*>(handle);
}

tmsize_t read_bytes(thandle_t handle, void* buffer, tmsize_t count)
{
    memory_client& client = client_of(handle);
    if (count <= 0 || client.position >= client.size)
        return 0;
    const toff_t taken = std::min<toff_t>(toff_t(count), client.size - client.position);
    std::memcpy(buffer, client.data + client.position, std::size_t(taken));
    client.position += taken;
    return tmsize_t(taken);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seek(thandle_t handle, toff_t offset, int whence)
{
    memory_client& client = client_of(handle);
    toff_t target = offset;
    if (whence == SEEK_CUR || whence == SEEK_END) {
        // An offset from the position or the end may be negative, passed as its two's complement.
        const toff_t base = whence == SEEK_CUR ? client.position : client.size;
        const auto delta = std::int64_t(offset);
        if (delta < 0 ? toff_t(-(delta + 1)) >= base : __builtin_add_overflow(base, offset, &target))
            return toff_t(-1);
        target = delta < 0 ? base - toff_t(-(delta + 1)) - 1 : target;
    } else if (whence != SEEK_SET) {
        return toff_t(-1);
    }
    client.position = target;
    return target;
}

int close_nothing(thandle_t)
{
    return 0;
}

toff_t size_of(thandle_t handle)
{
    return client_of(handle).size;
}

int map_whole(thandle_t handle, void** base, toff_t* size)
{
    memory_client& client = client_of(handle);
    // libtiff only reads a file opened for reading through its map.
    *base = const_cast<unsigned char*>(client.data);
    *size = client.size;
    return 1;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

std::string message_text(const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    return module && *module ? std::string(module) + ": " + text : std::string(text);
}

// libtiff names the profile's tag "ICC Profile" in its messages. Other warnings (tags it does not know, such as an
// Exif directory's private ones) say nothing about the profile.
void keep_profile_message(memory_client& client, const std::string& text)
{
    if (client.profile_message.empty() && text.find("\"ICC Profile\"") != std::string::npos)
        client.profile_message = text;
}

int keep_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments)
{
    auto& client = *static_cast<memory_client*>(user_data);
    const std::string text = message_text(module, format, arguments);
    if (client.error.empty())
        client.error = text;
    keep_profile_message(client, text);
    return 1;
}

int keep_warning(TIFF*, void* user_data, const char* module, const char* format, va_list arguments)
{
    keep_profile_message(*static_cast<memory_client*>(user_data), message_text(module, format, arguments));
    return 1;
}

struct options_deleter
{
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct tiff_deleter
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The data opened with libtiff, its messages kept in the client; null when libtiff cannot read its first directory.
// No allocation beyond max_bytes: a forged count in a directory then costs an error, never the memory it claims.
// "O": the strip and tile tables are read only when asked for, and they never are here.
std::unique_ptr<TIFF, tiff_deleter> open_quietly(memory_client& client, std::size_t max_bytes)
{
    const std::unique_ptr<TIFFOpenOptions, options_deleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        client.error = "there is not enough memory to read the file's directory";
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keep_warning, &client);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(std::max<std::size_t>(max_bytes, 1 << 20)));
    std::unique_ptr<TIFF, tiff_deleter> tiff(TIFFClientOpenExt("TIFF", "rO", &client, read_bytes, write_nothing, seek,
                                                               close_nothing, size_of, map_whole, unmap_nothing,
                                                               options.get()));
    if (!tiff && client.error.empty())
        client.error = "it is no TIFF file libtiff can read";
    return tiff;
}

// Whether a tag is set in the current directory. Its value is not wanted: two slots wide enough for whatever libtiff
// hands back (a number, a count and a pointer, or a pointer alone).
bool has_tag(TIFF* tiff, std::uint32_t tag)
{
    std::uint64_t first = 0, second = 0;
    return TIFFGetField(tiff, tag, &first, &second) == 1;
}

// Whether the current directory holds a camera's sensor data: a colour-filter array, linear raw samples, or a camera
// maker's own compression of them.
bool holds_sensor_data(TIFF* tiff)
{
    // Compressions of camera makers: Sony's, packed raw and Samsung's two, Kodak's two, Nikon's, Pentax's.
    static const std::uint16_t camera_compressions[] = {32767, 32769, 32770, 32772, 32867, 65000, 34713, 65535};
    // DNG's linear raw samples, which libtiff names not.
    constexpr std::uint16_t photometric_linear_raw = 34892;
    std::uint16_t photometric = 0, compression = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) &&
        (photometric == PHOTOMETRIC_CFA || photometric == photometric_linear_raw))
        return true;
    return TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression) &&
           std::find(std::begin(camera_compressions), std::end(camera_compressions), compression) !=
               std::end(camera_compressions);
}

} // namespace

tiff_icc_profile read_tiff_icc_profile(const unsigned char* data, std::size_t size, std::size_t max_bytes)
{
    tiff_icc_profile result;
    if (!data || size == 0) {
        result.failure = "the file is empty";
        return result;
    }
    memory_client client{data, toff_t(size), 0, {}, {}};
    const std::unique_ptr<TIFF, tiff_deleter> tiff = open_quietly(client, max_bytes);
    if (!tiff) {
        result.failure = client.error;
        return result;
    }
    std::uint32_t count = 0;
    const void* profile = nullptr;
    if (!TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &count, &profile) || !profile || count == 0) {
        // A profile libtiff refused to read leaves no field, and its reason.
        result.failure = client.profile_message;
        return result;
    }
    if (count > size || count > max_bytes) {
        result.failure = "the ICC profile of " + std::to_string(count) + " bytes is longer than " +
                         (count > size ? "the file" : "the " + std::to_string(max_bytes) + " bytes taken");
        return result;
    }
    const auto* bytes = static_cast<const unsigned char*>(profile);
    result.bytes.assign(bytes, bytes + count);
    return result;
}

bool tiff_is_plain_image(const unsigned char* data, std::size_t size)
{
    // Canon's CR2: "CR" after the TIFF header.
    if (!data || size < 10 || (data[8] == 'C' && data[9] == 'R'))
        return false;
    memory_client client{data, toff_t(size), 0, {}, {}};
    const std::unique_ptr<TIFF, tiff_deleter> tiff = open_quietly(client, std::size_t(1) << 20);
    if (!tiff || has_tag(tiff.get(), TIFFTAG_DNGVERSION))
        return false;
    // The directories of the file's chain and their sub-directories (where NEF and ARW keep their sensor data), as
    // many as a camera writes.
    constexpr int most_directories = 64;
    std::vector<toff_t> sub_directories;
    int directories = 0;
    do {
        if (holds_sensor_data(tiff.get()))
            return false;
        std::uint16_t count = 0;
        const toff_t* offsets = nullptr;
        if (TIFFGetField(tiff.get(), TIFFTAG_SUBIFD, &count, &offsets) && offsets)
            sub_directories.insert(sub_directories.end(), offsets,
                                   offsets + std::min<int>(count, most_directories - int(sub_directories.size())));
    } while (++directories < most_directories && TIFFReadDirectory(tiff.get()));
    for (const toff_t offset : sub_directories)
        if (!TIFFSetSubDirectory(tiff.get(), offset) || holds_sensor_data(tiff.get()))
            return false;
    return true;
}

bool tiff_is_tiled(const unsigned char* data, std::size_t size)
{
    if (!data || size == 0)
        return false;
    memory_client client{data, toff_t(size), 0, {}, {}};
    const std::unique_ptr<TIFF, tiff_deleter> tiff = open_quietly(client, std::size_t(1) << 20);
    return tiff && TIFFIsTiled(tiff.get());
}

std::optional<tiff_picture_size> read_tiff_picture_size(const unsigned char* data, std::size_t size)
{
    if (!data || size == 0)
        return std::nullopt;
    memory_client client{data, toff_t(size), 0, {}, {}};
    const std::unique_ptr<TIFF, tiff_deleter> tiff = open_quietly(client, std::size_t(1) << 20);
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    return tiff_picture_size{width, height, std::uint64_t(samples) * bits};
}

struct tiff_in_memory::client : memory_client
{
};

void tiff_in_memory::closer::operator()(TIFF* tiff) const
{
    TIFFClose(tiff);
}

tiff_in_memory::tiff_in_memory(const unsigned char* data, std::size_t size)
    : client_(new client{{data, toff_t(size), 0, {}, {}}})
{
    if (data && size > 0)
        tiff_.reset(TIFFClientOpen("TIFF", "r", client_.get(), read_bytes, write_nothing, seek, close_nothing, size_of,
                                   map_whole, unmap_nothing));
}

tiff_in_memory::~tiff_in_memory() = default;

} // namespace lv
