/*
 * Turns a camera RAW file, read through an abstract byte stream, into a bitmap that the caller's
 * factory makes. load() opens the stream in LibRaw, then takes one path by flag: header only, raw
 * sensor values, embedded preview or full processing; after that it attaches the ICC profile and
 * the preview's metadata. The path functions report failure as false, mostly with a message, and
 * load() answers it by releasing the bitmap. A want of memory that LibRaw reports while opening,
 * unpacking or processing leaves as std::bad_alloc instead.
 */
#include "lv/image/libraw_decoder.h"

#include <libraw/libraw.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace lv::libraw_decoder {

namespace {

const char* const dib_allocation_failed =
    "DIB allocation failed, maybe caused by an invalid image size or by a lack of memory";

// LibRaw reads the file through this stream over the plugin's IO.
class datastream : public LibRaw_abstract_datastream
{
public:
    // The length counts from the position the stream has on entry, which is then put back so that
    // LibRaw starts reading where the caller stood. The stream is only referenced and must outlive
    // this object.
    explicit datastream(stream& source_) : source(source_)
    {
        start = source.tell();
        source.seek(0, SEEK_END);
        end = source.tell();
        length = end - start;
        source.seek(start, SEEK_SET);
    }

    int valid() override { return 1; }
    int read(void* buffer, size_t size, size_t count) override { return int(source.read(buffer, size, count)); }
    int seek(INT64 offset, int origin) override { return source.seek(offset, origin); }
    INT64 tell() override { return source.tell(); }
    INT64 size() override { return length; }
    // The byte passes through an unsigned char, so 0xFF comes back as 255 and stays distinct from
    // the -1 for end of data.
    int get_char() override
    {
        unsigned char c = 0;
        return source.read(&c, 1, 1) == 1 ? int(c) : -1;
    }
    char* gets(char* buffer, int count) override
    {
        if (count < 1)
            return nullptr;
        std::memset(buffer, 0, size_t(count));
        for (int i = 0; i < count; ++i) {
            if (source.read(buffer + i, 1, 1) != 1)
                return nullptr;
            if (buffer[i] == 0x0A)
                break;
        }
        return buffer;
    }
    // Gathers one token, up to and including a space, tab, newline or NUL, and parses that: from
    // "640 480" it takes "640 " and leaves the stream at the 4. End of data also ends a token;
    // with nothing gathered the result is 0.
    int scanf_one(const char* format, void* value) override
    {
        std::string text;
        for (;;) {
            char c = 0;
            if (source.read(&c, 1, 1) != 1) {
                if (text.empty())
                    return 0;
                break;
            }
            text.push_back(c);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\0')
                break;
        }
        return std::sscanf(text.c_str(), format, value);
    }
    int eof() override { return source.tell() >= end; }
    void* make_jas_stream() override { return nullptr; }

private:
    stream& source;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t length = 0;
};

struct processor_deleter
{
    void operator()(LibRaw* processor) const
    {
        processor->recycle();
        delete processor;
    }
};
using processor_ptr = std::unique_ptr<LibRaw, processor_deleter>;

// A LibRaw status, with its want of memory thrown as the allocation failure it is.
int checked(int status)
{
    if (status == LIBRAW_UNSUFFICIENT_MEMORY)
        throw std::bad_alloc();
    return status;
}

// Null when there is no memory for the object itself; a caller must test for that before use.
processor_ptr make_processor()
{
    return processor_ptr(new (std::nothrow) LibRaw(LIBRAW_OPTIONS_NONE));
}

bool load_processed(LibRaw& processor, int bits, bitmap_factory& target, std::string& error)
{
    libraw_output_params_t& params = processor.imgdata.params;
    params.output_bps = bits;
    // 16-bit output stays linear (power 1, slope 1); 8-bit output gets the Rec. 709 curve, power
    // 1/2.222 with a linear start of slope 4.5. LibRaw applies it in dcraw_process, so it must be
    // set before.
    if (bits == 16) {
        params.gamm[0] = 1.0;
        params.gamm[1] = 1.0;
    } else {
        params.gamm[0] = 1 / 2.222;
        params.gamm[1] = 4.5;
    }
    params.no_auto_bright = 1;
    // Together with use_camera_wb from load(): the camera's own white balance wins where the file
    // has one, and the automatic one fills in where it does not.
    params.use_auto_wb = 1;
    // 3 selects AHD demosaicing.
    params.user_qual = 3;

    if (checked(processor.unpack()) != LIBRAW_SUCCESS) {
        error = "LibRaw : failed to unpack data";
        return false;
    }
    if (checked(processor.dcraw_process()) != LIBRAW_SUCCESS) {
        error = "LibRaw : failed to process data";
        return false;
    }
    int width = 0, height = 0, colors = 0, bps = 0;
    processor.get_mem_image_format(&width, &height, &colors, &bps);
    // Both target formats hold exactly three channels, so anything else is refused before a bitmap
    // is made.
    if (colors != 3) {
        error = "LibRaw : only 3-color images supported";
        return false;
    }
    if (!target.allocate(bits == 16 ? pixels::rgb16 : pixels::bgr8, width, height, false)) {
        error = dib_allocation_failed;
        return false;
    }
    if (processor.copy_mem_image(target.scan_line(0), int(target.pitch()), bits == 8 ? 1 : 0) != LIBRAW_SUCCESS) {
        error = "LibRaw : failed to copy data into dib";
        return false;
    }
    target.flip_to_bottom_up();
    return true;
}

// The embedded preview. False without a message when there is no thumbnail to unpack.
bool load_preview(LibRaw& processor, int flags, bitmap_factory& target, std::string& error)
{
    if (processor.unpack_thumb() != LIBRAW_SUCCESS)
        return false;
    int status = LIBRAW_SUCCESS;
    libraw_processed_image_t* thumb = processor.dcraw_make_mem_thumb(&status);
    if (!thumb) {
        error = "LibRaw : failed to run dcraw_make_mem_thumb";
        return false;
    }
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owned(thumb,
                                                                                         &LibRaw::dcraw_clear_mem);
    // Anything but plain pixels, a JPEG as a rule, is left to the factory's decoder. Its refusal
    // sets no message here, so load() falls back to full processing.
    if (thumb->type != LIBRAW_IMAGE_BITMAP)
        return target.decode_encoded(thumb->data, thumb->data_size, flags);
    if (flags & flag_header_only)
        return false;
    const int width = thumb->width, height = thumb->height;
    const bool wide = thumb->bits == 16;
    // The data must hold all the pixels the loops below read: 160 x 120 needs 57600 bytes at 8
    // bits and 115200 at 16. The product is formed in size_t so that it does not overflow an int.
    if (thumb->colors != 3 || width < 1 || height < 1 ||
        std::size_t(width) * height * 3 * (wide ? 2 : 1) > thumb->data_size) {
        error = "LibRaw : failed to run dcraw_make_mem_thumb";
        return false;
    }
    if (!target.allocate(wide ? pixels::rgb16 : pixels::bgr8, width, height, false)) {
        error = dib_allocation_failed;
        return false;
    }
    for (int y = 0; y < height; ++y) {
        // Rows go bottom-up, as FreeImage keeps them.
        unsigned char* line = target.scan_line(height - 1 - y);
        if (wide) {
            const auto* source = reinterpret_cast<const unsigned short*>(thumb->data) + std::size_t(y) * width * 3;
            std::memcpy(line, source, std::size_t(width) * 6);
        } else {
            const unsigned char* source = thumb->data + std::size_t(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                line[3 * x + 0] = source[3 * x + 2];
                line[3 * x + 1] = source[3 * x + 1];
                line[3 * x + 2] = source[3 * x + 0];
            }
        }
    }
    return true;
}

// Copies the sensor values as unpacked, without dcraw_process: no demosaicing, white balance or
// gamma. The whole raw frame is kept, margins included.
bool load_unprocessed(LibRaw& processor, bitmap_factory& target, std::string& error)
{
    if (checked(processor.unpack()) != LIBRAW_SUCCESS) {
        error = "LibRaw : failed to unpack data";
        return false;
    }
    const libraw_iparams_t& idata = processor.imgdata.idata;
    const unsigned short* raw = processor.imgdata.rawdata.raw_image;
    // Needs one value per photosite: a colour filter pattern or a monochrome sensor. raw_image is
    // null where LibRaw unpacked several components per pixel.
    if (!(idata.filters || idata.colors == 1) || !raw) {
        error = "LibRaw : only Bayer-pattern RAW files are supported";
        return false;
    }
    const libraw_image_sizes_t& sizes = processor.imgdata.sizes;
    const int width = sizes.raw_width, height = sizes.raw_height;
    if (!target.allocate(pixels::grey16, width, height, false)) {
        error = dib_allocation_failed;
        return false;
    }
    // raw_pitch is in bytes and may exceed the row's pixels: 8448 bytes are 4224 words, even if
    // only 4200 are used. Zero means rows without padding. The rows are stored bottom-up directly,
    // so no flip follows.
    const std::size_t raw_pitch = sizes.raw_pitch ? sizes.raw_pitch / 2 : std::size_t(width);
    for (int r = 0; r < height; ++r)
        std::memcpy(target.scan_line(height - 1 - r), raw + std::size_t(r) * raw_pitch, std::size_t(width) * 2);

    // These tell a reader where the visible picture lies in the full frame: a left margin of 72
    // and a width of 6000 mean columns 72 to 6071.
    target.set_comment("Raw.Output.Width", std::to_string(sizes.width));
    target.set_comment("Raw.Output.Height", std::to_string(sizes.height));
    target.set_comment("Raw.Frame.Left", std::to_string(sizes.left_margin));
    target.set_comment("Raw.Frame.Top", std::to_string(sizes.top_margin));
    target.set_comment("Raw.Frame.Width", std::to_string(sizes.width));
    target.set_comment("Raw.Frame.Height", std::to_string(sizes.height));
    if (idata.filters) {
        char letters[5] = {idata.cdesc[0], idata.cdesc[1], idata.cdesc[2], idata.cdesc[3], 0};
        // The fourth colour index is the second green; a description of three letters would put a
        // NUL into the pattern.
        if (letters[3] == 0)
            letters[3] = 'G';
        std::string pattern;
        // Walks 8 rows of 2 columns, so i = 5 is row 2, column 1. An RGGB sensor gives RGGB four
        // times over.
        for (int i = 0; i < 16; ++i)
            pattern.push_back(letters[processor.COLOR(i >> 1, i & 1) & 3]);
        target.set_comment("Raw.BayerPattern", pattern);
    }
    return true;
}

} // namespace

// In each group the first flag tested wins: 0x10 with 0x40 gives fbdd_noiserd 0. A group without a
// flag keeps -1, which load() takes as "leave LibRaw's value".
denoise_parameters parameters_from_flags(int flags)
{
    denoise_parameters result;
    if (flags & flag_fbdd_0)
        result.fbdd_noiserd = 0;
    else if (flags & flag_fbdd_1)
        result.fbdd_noiserd = 1;
    else if (flags & flag_fbdd_2)
        result.fbdd_noiserd = 2;
    if (flags & flag_threshold_100)
        result.threshold = 100.0f;
    else if (flags & flag_threshold_150)
        result.threshold = 150.0f;
    else if (flags & flag_threshold_180)
        result.threshold = 180.0f;
    return result;
}

// A LibRaw status for want of memory counts as "cannot open" here, since it does not go through
// checked(). The stream is left wherever LibRaw stopped reading.
bool can_open(stream& source)
{
    processor_ptr processor = make_processor();
    if (!processor)
        return false;
    datastream data(source);
    return processor->open_datastream(&data) == LIBRAW_SUCCESS;
}

bool load(stream& source, int flags, bitmap_factory& target, std::string& error)
{
    const bool header_only = flags & flag_header_only;
    processor_ptr processor = make_processor();
    if (!processor) {
        error = "Memory allocation failed";
        return false;
    }
    datastream data(source);
    // Set before open_datastream, as LibRaw chooses the frame (shot_select, 0 for the first) while
    // it identifies the file.
    libraw_output_params_t& params = processor->imgdata.params;
    params.shot_select = 0;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.half_size = (flags & flag_half_size) ? 1 : 0;
    const denoise_parameters denoise = parameters_from_flags(flags);
    if (denoise.fbdd_noiserd >= 0)
        params.fbdd_noiserd = denoise.fbdd_noiserd;
    if (denoise.threshold >= 0)
        params.threshold = denoise.threshold;

    // The order of the tests ranks the flags: header only, then unprocessed, then preview, then
    // display. 0x8001 therefore makes a header-only bitmap and decodes no preview.
    bool ok = true;
    if (checked(processor->open_datastream(&data)) != LIBRAW_SUCCESS) {
        error = "LibRaw : failed to open input stream (unknown format)";
        ok = false;
    } else if (header_only) {
        ok = target.allocate(pixels::rgb16, processor->imgdata.sizes.width, processor->imgdata.sizes.height, true);
        if (!ok)
            error = dib_allocation_failed;
    } else if (flags & flag_unprocessed) {
        ok = load_unprocessed(*processor, target, error);
    } else if (flags & flag_preview) {
        ok = load_preview(*processor, 0, target, error);
        // An empty message means that no preview could be had, so the picture is processed at 8
        // bits instead, after dropping whatever bitmap the attempt left. With a message the load
        // fails.
        if (!ok && error.empty()) {
            target.release();
            ok = load_processed(*processor, 8, target, error);
        }
    } else {
        ok = load_processed(*processor, (flags & flag_display) ? 8 : 16, target, error);
    }

    if (ok && target.has_bitmap()) {
        const libraw_colordata_t& color = processor->imgdata.color;
        if (color.profile && color.profile_length > 0)
            target.set_icc_profile(color.profile, color.profile_length);
        // The metadata is an extra: a thumbnail that fails to unpack leaves the load successful.
        // unpack_thumb reads the stream again, so data must still be alive here.
        if (!(flags & flag_preview) && processor->unpack_thumb() == LIBRAW_SUCCESS) {
            int status = LIBRAW_SUCCESS;
            if (libraw_processed_image_t* thumb = processor->dcraw_make_mem_thumb(&status)) {
                if (thumb->type == LIBRAW_IMAGE_JPEG)
                    target.copy_metadata_from_encoded(thumb->data, thumb->data_size);
                LibRaw::dcraw_clear_mem(thumb);
            }
        }
    }
    // A path may report success and yet leave no bitmap; that counts as failure too, with the
    // general message if none was set.
    if (!ok || !target.has_bitmap()) {
        processor.reset();
        target.release();
        if (error.empty())
            error = "LibRaw : failed to open input stream (unknown format)";
        return false;
    }
    return true;
}

bool allocation_failure(std::exception_ptr error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr, which must not be null.
    // LibRaw throws plain enum values, hence the catch by LibRaw_exceptions.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (LibRaw_exceptions code) {
        return code == LIBRAW_EXCEPTION_ALLOC;
    } catch (...) {
        return false;
    }
}

} // namespace lv::libraw_decoder
