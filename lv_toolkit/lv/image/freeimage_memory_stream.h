#pragma once

#include "lv/foundation/descriptor_io.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lv {

// A read-only FreeImage stream over bytes in memory that behaves as a file does: a read delivers the whole items
// that are there and writes nothing beyond them, and a seek outside the data is refused.
//
// OpenEXR under FreeImage ignores short counts and, over a truncated file, would parse stale buffer contents for
// ever. For such a reader fill_past_end gives the byte that fills the rest of each request (0 ends OpenEXR's
// headers). OpenEXR asks only for the sizes of its own buffers, which other readers (a forged icon header) do not,
// so the fill is set for that format alone (see fill_for_format). The fill is bounded: a damaged file's offsets
// can ask for gigabytes past its end, and filling them would cost as much memory and time as a real file of that
// size. Once the bytes filled would pass the data's size plus fill_slack_bytes, a read throws data_exhausted, the
// one way to stop a C++ reader that does not look at the count (the decoder process catches it).
//
// When the data is a mapping of a file, descriptor may name that file: reads of direct_read_bytes and more are then
// read from it, a copy the kernel makes without the fault per 4 KB page that first reading a mapping costs.
struct freeimage_memory_stream
{
    const unsigned char* data = nullptr;
    long size = 0;
    long position = 0;
    int fill_past_end = -1;
    std::uint64_t filled = 0;
    int descriptor = -1;

    static constexpr std::uint64_t direct_read_bytes = 1 << 16;

    static constexpr std::uint64_t fill_slack_bytes = 1 << 16;

    struct data_exhausted : std::runtime_error
    {
        data_exhausted() : std::runtime_error("the reader asked for more bytes past the end than the file holds") {}
    };

    static int fill_for_format(FREE_IMAGE_FORMAT format) { return format == FIF_EXR ? 0 : -1; }

    static unsigned DLL_CALLCONV read(void* buffer, unsigned item_size, unsigned count, fi_handle handle)
    {
        auto* stream = static_cast<freeimage_memory_stream*>(handle);
        if (item_size == 0 || count == 0)
            return 0;
        const std::uint64_t left =
            stream->position < stream->size ? std::uint64_t(stream->size - stream->position) : std::uint64_t(0);
        const std::uint64_t whole_items = std::min<std::uint64_t>(count, left / item_size);
        const std::uint64_t bytes = whole_items * item_size;
        std::uint64_t copied = 0;
        // What the file does not give (it shrank, or refused) comes from the mapping.
        if (stream->descriptor >= 0 && bytes >= direct_read_bytes)
            copied = std::uint64_t(
                std::max<std::int64_t>(read_at(stream->descriptor, buffer, bytes, std::uint64_t(stream->position)), 0));
        if (bytes > copied)
            std::memcpy(static_cast<unsigned char*>(buffer) + copied, stream->data + stream->position + copied,
                        bytes - copied);
        stream->position += long(bytes);
        if (stream->fill_past_end >= 0 && whole_items < count) {
            const std::uint64_t missing = std::uint64_t(count) * item_size - bytes;
            if (missing > std::uint64_t(stream->size) + fill_slack_bytes -
                              std::min<std::uint64_t>(stream->filled, std::uint64_t(stream->size) + fill_slack_bytes))
                throw data_exhausted();
            stream->filled += missing;
            std::memset(static_cast<unsigned char*>(buffer) + bytes, stream->fill_past_end, missing);
        }
        return unsigned(whole_items);
    }
    static unsigned DLL_CALLCONV write(void*, unsigned, unsigned, fi_handle) { return 0; }
    // Positions from 0 to the end of the data; anything else (or a sum that would overflow) is refused.
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin)
    {
        auto* stream = static_cast<freeimage_memory_stream*>(handle);
        long base = 0;
        if (origin == SEEK_CUR)
            base = stream->position;
        else if (origin == SEEK_END)
            base = stream->size;
        else if (origin != SEEK_SET)
            return -1;
        long target = 0;
        if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > stream->size)
            return -1;
        stream->position = target;
        return 0;
    }
    static long DLL_CALLCONV tell(fi_handle handle) { return static_cast<freeimage_memory_stream*>(handle)->position; }

    static FreeImageIO io() { return FreeImageIO{read, write, seek, tell}; }
};

} // namespace lv
