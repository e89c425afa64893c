#pragma once

// The framed form in which the decoder process (tonequill-decode) hands a decoded FreeImage bitmap to the program:
// an anonymous shared-memory file that the decoder lays out and fills and the program reads once the decoder has
// ended. The program trusts none of it: the header is read and checked before anything is allocated. Also the
// decoder's exit codes, which the two sides share.
//
// Neither side maps the pixel rows: a process's first touch of each 4 KB page of a mapping costs a fault (and far
// more under some hypervisors), and shared memory gets no huge pages. The decoder writes its rows through the file
// from a small buffer, and the program reads them into huge-page memory of its own.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lv {

// How the decoder process ends.
enum decoder_exit_code : int
{
    decoder_exit_decoded = 0,
    decoder_exit_usage = 1,
    decoder_exit_unknown_format = 2,
    // The reader refused the data.
    decoder_exit_not_decoded = 3,
    // The answer could not be written (no memory for it).
    decoder_exit_no_output = 4,
    // The declared size does not fit in memory, or the file is too short for it.
    decoder_exit_refused = 5,
    // An allocation was refused: the image needs more memory than the decoder may take.
    decoder_exit_out_of_memory = 6,
    // The program could not be started (exec failed, or its parent died first).
    decoder_exit_not_run = 127,
};

struct decoded_bitmap_frame_deleter
{
    void operator()(FIBITMAP* bitmap) const;
};
using decoded_bitmap_frame_bitmap = std::unique_ptr<FIBITMAP, decoded_bitmap_frame_deleter>;

// An ICC profile in the frame may be no longer than this.
constexpr std::uint32_t decoded_bitmap_frame_profile_limit = 64u << 20;
// The frame's bytes besides the pixel rows at most (header, palette, transparency table, profile, page padding).
constexpr std::uint64_t decoded_bitmap_frame_overhead_limit = decoded_bitmap_frame_profile_limit + 2 * 4096;

// What the frame says of the bitmap besides its pixels.
struct decoded_bitmap_frame_header
{
    FREE_IMAGE_TYPE type = FIT_UNKNOWN;
    unsigned width = 0, height = 0, bpp = 0;
    unsigned red_mask = 0, green_mask = 0, blue_mask = 0;
    const RGBQUAD* palette = nullptr;
    unsigned palette_entries = 0;
    const BYTE* transparency = nullptr;
    unsigned transparency_entries = 0;
    const void* profile = nullptr;
    std::uint32_t profile_bytes = 0;
    std::uint32_t profile_flags = 0;
    unsigned dots_per_metre_x = 0, dots_per_metre_y = 0;
};

// Where the decoder writes a frame's pixel rows: rows of pitch bytes (FreeImage's pitch, scan line 0 first) from
// pixel_offset in the file at descriptor.
struct decoded_bitmap_frame_rows
{
    int descriptor = -1;
    unsigned height = 0;
    std::uint64_t pitch = 0, pixel_offset = 0;
};

// The decoder's side: lays out the frame of such a bitmap in the shared-memory file descriptor (grown to its size,
// its rows zero) and writes all of it but the pixel rows; false with why in failure.
bool start_decoded_bitmap_frame(int descriptor, const decoded_bitmap_frame_header& header,
                                decoded_bitmap_frame_rows& rows, std::string& failure);

// Writes count rows from data (pitch bytes each, padding included) as the frame's rows first onwards; false when the
// file does not take them whole. Threads may write different rows at once.
bool write_decoded_bitmap_frame_rows(const decoded_bitmap_frame_rows& rows, unsigned first, unsigned count,
                                     const void* data);

// Whether the program takes a frame of 16-bit RGBA pixels as 32-bit BGRA (each word's high byte, as
// image_freeimage::convert_to_32_bits makes them), given the frame's ICC profile (null and 0 when it has none).
using decoded_bitmap_frame_narrowing = std::function<bool(const void* profile, std::size_t profile_bytes)>;

// The program's side: the bitmap of the frame in descriptor, its pixels read from it into memory of its own, or
// null with the reason in failure. Every length and count is checked against the file's size before anything is
// allocated; pixel rows of more than pixel_byte_limit bytes are refused. The file's pages are given back as they
// are read, so that the image is not held twice. 16-bit RGBA pixels that narrow says to take as 32 bits are
// converted piece by piece as they are read: the 16-bit image never exists whole in the program.
decoded_bitmap_frame_bitmap read_decoded_bitmap_frame(int descriptor, std::uint64_t pixel_byte_limit,
                                                      std::string& failure,
                                                      const decoded_bitmap_frame_narrowing& narrow = {});

} // namespace lv
