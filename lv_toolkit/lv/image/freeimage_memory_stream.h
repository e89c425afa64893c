#pragma once

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lv {

// A read-only FreeImage stream over bytes in memory. Reads past the end deliver zeros besides the short count:
// some decoders (OpenEXR under FreeImage) ignore the count and would otherwise parse stale buffer contents of a
// truncated file for ever, as they do over FreeImage's own memory stream.
struct freeimage_memory_stream
{
    const unsigned char* data = nullptr;
    long size = 0;
    long position = 0;

    static unsigned DLL_CALLCONV read(void* buffer, unsigned item_size, unsigned count, fi_handle handle)
    {
        auto* stream = static_cast<freeimage_memory_stream*>(handle);
        const std::uint64_t wanted = std::uint64_t(item_size) * count;
        if (wanted == 0)
            return 0;
        std::memset(buffer, 0, wanted);
        const std::uint64_t left = std::uint64_t(std::max(0L, stream->size - stream->position));
        const unsigned whole_items = unsigned(std::min<std::uint64_t>(count, left / item_size));
        const std::uint64_t bytes = std::uint64_t(whole_items) * item_size;
        if (bytes > 0)
            std::memcpy(buffer, stream->data + stream->position, bytes);
        stream->position += long(bytes);
        return whole_items;
    }
    static unsigned DLL_CALLCONV write(void*, unsigned, unsigned, fi_handle) { return 0; }
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin)
    {
        auto* stream = static_cast<freeimage_memory_stream*>(handle);
        const long base = origin == SEEK_CUR ? stream->position : origin == SEEK_END ? stream->size : 0;
        if ((origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) || base + offset < 0)
            return -1;
        stream->position = base + offset;
        return 0;
    }
    static long DLL_CALLCONV tell(fi_handle handle) { return static_cast<freeimage_memory_stream*>(handle)->position; }

    static FreeImageIO io() { return FreeImageIO{read, write, seek, tell}; }
};

} // namespace lv
