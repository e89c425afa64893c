#include "lv/image/tiff_icc_profile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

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

} // namespace

tiff_icc_profile read_tiff_icc_profile(const unsigned char* data, std::size_t size, std::size_t max_bytes)
{
    tiff_icc_profile result;
    if (!data || size == 0) {
        result.failure = "the file is empty";
        return result;
    }
    memory_client client{data, toff_t(size), 0, {}, {}};
    const std::unique_ptr<TIFFOpenOptions, options_deleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        result.failure = "there is not enough memory to read the file's directory";
        return result;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keep_warning, &client);
    // No allocation beyond what the largest profile taken needs: a forged count elsewhere in the directory then
    // costs an error, never the memory it claims.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(std::max<std::size_t>(max_bytes, 1 << 20)));
    // "O": the strip and tile tables are read only when asked for, and they never are here.
    const std::unique_ptr<TIFF, tiff_deleter> tiff(TIFFClientOpenExt("TIFF", "rO", &client, read_bytes, write_nothing,
                                                                     seek, close_nothing, size_of, map_whole,
                                                                     unmap_nothing, options.get()));
    if (!tiff) {
        result.failure = client.error.empty() ? "it is no TIFF file libtiff can read" : client.error;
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

} // namespace lv
