#include "lv/image/jpeg_plugin.h"

#include "lv/image/freeimage_plugin_table.h"

#include <FreeImage.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <jpeglib.h>

#include <jerror.h>
}

// Exported by FreeImage for format plugins (header-only bitmaps) but missing from Debian's public header.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                            int height, int bpp, unsigned red_mask, unsigned green_mask,
                                                            unsigned blue_mask);

namespace lv::jpeg_plugin {

namespace {

int plugin_format_id = -1;

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the decoder's
// setjmp point. Only C frames (libjpeg's and the callbacks below, which own nothing) lie in between.
struct error_manager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void output_message(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    FreeImage_OutputMessageProc(plugin_format_id, "%s", text);
}

void error_exit(j_common_ptr cinfo)
{
    cinfo->err->output_message(cinfo);
    // As FreeImage's own plugin does: libjpeg skips an unknown marker and goes on.
    if (cinfo->err->msg_code == JERR_UNKNOWN_MARKER)
        return;
    std::longjmp(reinterpret_cast<error_manager*>(cinfo->err)->jump, 1);
}

// A libjpeg source reading through FreeImage's IO callbacks. A stream that ends early gets a fake end-of-image
// marker after a warning, so a truncated file shows what it has (libjpeg's and FreeImage's behaviour).
struct source_manager
{
    jpeg_source_mgr pub;
    FreeImageIO* io;
    fi_handle handle;
    bool start_of_file;
    JOCTET buffer[16384];
};

void init_source(j_decompress_ptr cinfo)
{
    reinterpret_cast<source_manager*>(cinfo->src)->start_of_file = true;
}

boolean fill_input_buffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<source_manager*>(cinfo->src);
    std::size_t count = source->io->read_proc(source->buffer, 1, sizeof source->buffer, source->handle);
    if (count == 0) {
        if (source->start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->start_of_file = false;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<source_manager*>(cinfo->src);
    if (count <= 0)
        return;
    if (std::size_t(count) <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    // Large segments (an Exif block with its thumbnail) are skipped by seeking, not read.
    count -= long(source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    if (source->io->seek_proc(source->handle, count, SEEK_CUR) == 0)
        return;
    while (count > 0) {
        fill_input_buffer(cinfo);
        const long taken = std::min(count, long(source->pub.bytes_in_buffer));
        source->pub.next_input_byte += taken;
        source->pub.bytes_in_buffer -= std::size_t(taken);
        count -= taken;
    }
}

void term_source(j_decompress_ptr) {}

// How the decoded rows are laid out in the bitmap.
enum class layout
{
    freeimage, // FreeImage's plugin: 8 bits (grey), 24 bits (colour, CMYK converted)
    bgra_top_down,
    cmyk_to_bgra_top_down,
};

// Everything the decoder owns, in one block that outlives the setjmp point.
struct decode_job
{
    jpeg_decompress_struct cinfo;
    error_manager error;
    source_manager source;
    FIBITMAP* bitmap;
};

int bits_per_pixel(layout kind, const jpeg_decompress_struct& cinfo)
{
    if (kind != layout::freeimage)
        return 32;
    return cinfo.out_color_space == JCS_CMYK ? 24 : 8 * cinfo.output_components;
}

// FreeImage's conversion of libjpeg's CMYK: each of C, M, Y scaled by K (Adobe's files store them inverted,
// so this gives red, green and blue).
void cmyk_row(const JSAMPLE* source, BYTE* target, unsigned width, int target_bytes)
{
    for (unsigned x = 0; x < width; ++x, source += 4, target += target_bytes) {
        const unsigned k = source[3];
        target[FI_RGBA_RED] = BYTE(k * source[0] / 255);
        target[FI_RGBA_GREEN] = BYTE(k * source[1] / 255);
        target[FI_RGBA_BLUE] = BYTE(k * source[2] / 255);
        if (target_bytes == 4)
            target[FI_RGBA_ALPHA] = 0xFF;
    }
}

void read_rows(jpeg_decompress_struct& cinfo, FIBITMAP* bitmap, layout kind, bool top_down)
{
    const unsigned height = cinfo.output_height;
    const auto row_for = [&](unsigned y) { return FreeImage_GetScanLine(bitmap, int(top_down ? y : height - 1 - y)); };
    if (cinfo.out_color_space == JCS_CMYK) {
        JSAMPARRAY buffer =
            cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1);
        const int target_bytes = kind == layout::freeimage ? 3 : 4;
        while (cinfo.output_scanline < height) {
            BYTE* target = row_for(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, buffer, 1);
            cmyk_row(buffer[0], target, cinfo.output_width, target_bytes);
        }
        return;
    }
    // Several rows per call let libjpeg hand over whole row groups of a subsampled image.
    constexpr unsigned batch = 16;
    JSAMPROW rows[batch];
    while (cinfo.output_scanline < height) {
        const unsigned first = cinfo.output_scanline;
        const unsigned count = std::min(batch, height - first);
        for (unsigned i = 0; i < count; ++i)
            rows[i] = row_for(first + i);
        jpeg_read_scanlines(&cinfo, rows, count);
    }
}

// Decodes into job.bitmap; false (bitmap released, message sent) on a fatal error.
bool decode(decode_job& job, FreeImageIO* io, fi_handle handle, int flags)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = error_exit;
    job.error.pub.output_message = output_message;
    if (setjmp(job.error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        FreeImage_Unload(job.bitmap);
        job.bitmap = nullptr;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    job.source.pub.init_source = init_source;
    job.source.pub.fill_input_buffer = fill_input_buffer;
    job.source.pub.skip_input_data = skip_input_data;
    job.source.pub.resync_to_restart = jpeg_resync_to_restart;
    job.source.pub.term_source = term_source;
    job.source.pub.bytes_in_buffer = 0;
    job.source.pub.next_input_byte = nullptr;
    job.source.io = io;
    job.source.handle = handle;
    cinfo.src = &job.source.pub;
    // Only the ICC profile's markers are kept; Exif and the rest are skipped unread.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    if ((flags & JPEG_ACCURATE) != JPEG_ACCURATE) {
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
    }
    if ((flags & JPEG_GREYSCALE) == JPEG_GREYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    layout kind = layout::freeimage;
    const bool top_down = (flags & top_down_32_bits) == top_down_32_bits;
    if (cinfo.out_color_space == JCS_CMYK && cinfo.num_components == 4) {
        kind = top_down ? layout::cmyk_to_bgra_top_down : layout::freeimage;
    } else if (cinfo.out_color_space == JCS_RGB || cinfo.out_color_space == JCS_GRAYSCALE) {
        // libjpeg-turbo's own converters give the bytes in the bitmap's order (alpha 255), so no swap pass.
        if (top_down && (flags & JPEG_GREYSCALE) != JPEG_GREYSCALE) {
            cinfo.out_color_space = JCS_EXT_BGRA;
            kind = layout::bgra_top_down;
        } else if (cinfo.out_color_space == JCS_RGB) {
            cinfo.out_color_space = JCS_EXT_BGR;
        }
    }
    jpeg_start_decompress(&cinfo);

    const bool header_only = (flags & FIF_LOAD_NOPIXELS) == FIF_LOAD_NOPIXELS;
    job.bitmap =
        FreeImage_AllocateHeaderT(header_only, FIT_BITMAP, int(cinfo.output_width), int(cinfo.output_height),
                                  bits_per_pixel(kind, cinfo), FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!job.bitmap) {
        FreeImage_OutputMessageProc(plugin_format_id, "DIB allocation failed, maybe caused by an invalid image size or "
                                                      "by a lack of memory");
        std::longjmp(job.error.jump, 1);
    }
    if (bits_per_pixel(kind, cinfo) == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(job.bitmap);
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    if (cinfo.density_unit == 1) {
        FreeImage_SetDotsPerMeterX(job.bitmap, unsigned(float(cinfo.X_density) / 0.0254000 + 0.5));
        FreeImage_SetDotsPerMeterY(job.bitmap, unsigned(float(cinfo.Y_density) / 0.0254000 + 0.5));
    } else if (cinfo.density_unit == 2) {
        FreeImage_SetDotsPerMeterX(job.bitmap, unsigned(cinfo.X_density * 100));
        FreeImage_SetDotsPerMeterY(job.bitmap, unsigned(cinfo.Y_density * 100));
    }
    JOCTET* icc = nullptr;
    unsigned icc_size = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &icc_size) && icc) {
        FreeImage_CreateICCProfile(job.bitmap, icc, long(icc_size));
        std::free(icc);
    }
    if (!header_only) {
        read_rows(cinfo, job.bitmap, kind, top_down);
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

const char* DLL_CALLCONV format_proc()
{
    return "JPEG-TURBO";
}
const char* DLL_CALLCONV description_proc()
{
    return "JPEG - JFIF Compliant (libjpeg-turbo)";
}
const char* DLL_CALLCONV extension_proc()
{
    return "jpg,jif,jpeg,jpe";
}
const char* DLL_CALLCONV mime_proc()
{
    return "image/jpeg";
}

BOOL DLL_CALLCONV validate_proc(FreeImageIO* io, fi_handle handle)
{
    BYTE signature[2] = {};
    return io->read_proc(signature, 1, 2, handle) == 2 && signature[0] == 0xFF && signature[1] == 0xD8;
}

FIBITMAP* DLL_CALLCONV load_proc(FreeImageIO* io, fi_handle handle, int, int flags, void*)
{
    if (!io || !handle)
        return nullptr;
    // About 17 KB: kept off the stack.
    const auto job = std::make_unique<decode_job>();
    return decode(*job, io, handle, flags) ? job->bitmap : nullptr;
}

void DLL_CALLCONV init_proc(Plugin* plugin, int format_id)
{
    plugin_format_id = format_id;
    fill_load_only_plugin(plugin);
    plugin->format_proc = format_proc;
    plugin->description_proc = description_proc;
    plugin->extension_proc = extension_proc;
    plugin->load_proc = load_proc;
    plugin->validate_proc = validate_proc;
    plugin->mime_proc = mime_proc;
}

} // namespace

int format()
{
    // FreeImage's JPEG plugin stays registered for saving; the loader asks this one for JPEG pixels.
    static const int id = int(FreeImage_RegisterLocalPlugin(init_proc, nullptr, nullptr, nullptr, nullptr));
    return id;
}

} // namespace lv::jpeg_plugin
