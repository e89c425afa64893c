#pragma once

// The framed form in which the decoder process hands a decoded FreeImage bitmap to the program. Written by the
// decoder process and read by the program, which trusts none of it. Uses FreeImage and the standard library only:
// the decoder process links nothing else.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lv {

struct decoded_bitmap_frame_deleter
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using decoded_bitmap_frame_bitmap = std::unique_ptr<FIBITMAP, decoded_bitmap_frame_deleter>;

// An ICC profile in the frame may be no longer than this.
constexpr std::uint32_t decoded_bitmap_frame_profile_limit = 64u << 20;
// The frame's bytes besides the pixel rows at most (header, palette, transparency table, profile).
constexpr std::uint64_t decoded_bitmap_frame_overhead_limit = decoded_bitmap_frame_profile_limit + 4096;

// The frame of a bitmap: its type, size, depth, colour masks, palette, transparency table, ICC profile,
// resolution and pixel rows in FreeImage's order (scan line 0 first). Empty when the bitmap has no pixels or a
// profile above the limit.
std::string write_decoded_bitmap_frame(FIBITMAP* bitmap);

// The bitmap of a frame, or null with the reason in failure. Every length and count is checked against the frame's
// size before anything is allocated; pixel rows of more than pixel_byte_limit bytes are refused.
decoded_bitmap_frame_bitmap read_decoded_bitmap_frame(const unsigned char* data, std::size_t size,
                                                      std::uint64_t pixel_byte_limit, std::string& failure);

} // namespace lv
