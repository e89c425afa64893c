#pragma once

// The LibRaw side of the RAW format plugin. Neither LibRaw's nor FreeImage's header is included
// here: the plugin (FreeImage side) hands a byte stream and a bitmap factory, this side drives LibRaw.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace lv::libraw_decoder {

// The plugin's load flag bits.
enum flag : int
{
    flag_preview = 0x1,
    flag_display = 0x2,
    flag_half_size = 0x4,
    flag_unprocessed = 0x8,
    flag_fbdd_0 = 0x10,
    flag_fbdd_1 = 0x20,
    flag_fbdd_2 = 0x40,
    flag_threshold_100 = 0x80,
    flag_threshold_150 = 0x100,
    flag_threshold_180 = 0x200,
    flag_header_only = 0x8000,
};

// LibRaw's parameters chosen by the flags; -1 (or a negative threshold) keeps LibRaw's default.
struct denoise_parameters
{
    int fbdd_noiserd = -1;
    float threshold = -1.0f;
};
denoise_parameters parameters_from_flags(int flags);

// A seekable byte source (the FreeImage IO of the file being read).
class stream
{
public:
    virtual ~stream() = default;
    virtual std::size_t read(void* buffer, std::size_t size, std::size_t count) = 0;
    virtual int seek(std::int64_t offset, int origin) = 0;
    virtual std::int64_t tell() = 0;
};

enum class pixels
{
    rgb16,  // three 16-bit words red, green, blue
    bgr8,   // three bytes blue, green, red
    grey16, // one 16-bit word
};

// Makes the bitmap; scan lines are addressed top row first (the factory flips to bottom-up order).
class bitmap_factory
{
public:
    virtual ~bitmap_factory() = default;
    // False when the bitmap cannot be allocated.
    virtual bool allocate(pixels kind, int width, int height, bool header_only) = 0;
    virtual unsigned char* scan_line(int y) = 0;
    virtual unsigned pitch() = 0;
    virtual bool has_bitmap() = 0;
    // Decodes an embedded JPEG (or other encoded) preview with the given FreeImage flags as the bitmap.
    virtual bool decode_encoded(const unsigned char* data, std::size_t size, int flags) = 0;
    // Copies the metadata of an encoded preview (decoded header only) onto the bitmap.
    virtual void copy_metadata_from_encoded(const unsigned char* data, std::size_t size) = 0;
    virtual void set_comment(const char* key, const std::string& value) = 0;
    virtual void set_icc_profile(const void* data, std::size_t size) = 0;
    virtual void flip_to_bottom_up() = 0;
    virtual void release() = 0;
};

// Whether LibRaw can open the stream (position restored by the caller).
bool can_open(stream& source);

// Decodes into the factory. On failure the factory's bitmap is released and error holds the message. Throws
// std::bad_alloc when LibRaw could not allocate what it needed.
bool load(stream& source, int flags, bitmap_factory& target, std::string& error);

// Whether an exception is a refused allocation: std::bad_alloc, or LibRaw's own (which it throws from its worker
// threads too, where nothing can catch it).
bool allocation_failure(std::exception_ptr error);

} // namespace lv::libraw_decoder
