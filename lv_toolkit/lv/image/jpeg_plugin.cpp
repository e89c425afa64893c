#include "lv/image/jpeg_plugin.h"

#include "lv/image/bitmap_memory.h"
#include "lv/image/freeimage_memory_stream.h"
#include "lv/image/freeimage_plugin_table.h"
#include "lv/image/image_declared_size.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
// Set by a thread that decodes for another thread, which may cancel the decode.
thread_local const std::atomic<bool>* cancel_flag = nullptr;
// Set beside it: where the decodes of the thread say how far they have come.
thread_local std::atomic<double>* progress_fraction = nullptr;
// The metadata key that marks a bitmap turned while decoding.
const char* const turned_key = "lv_turned_while_decoding";

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to the decoder's
// setjmp point. Only C frames (libjpeg's and the callbacks below, which own nothing) lie in between.
struct error_manager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // The first warning that says the data is truncated or corrupt (libjpeg decodes on, filling in grey).
    char damage[JMSG_LENGTH_MAX];
};

// The metadata key that carries that warning to the loader.
const char* const damage_key = "lv_damaged_data";

void output_message(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    FreeImage_OutputMessageProc(plugin_format_id, "%s", text);
}

bool says_damage(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

// Whether text is what libjpeg's message format (its printf form) gives for some numbers.
bool words_of(const char* format, const char* text)
{
    while (*format) {
        if (*format != '%') {
            if (*format++ != *text++)
                return false;
            continue;
        }
        // A conversion (libjpeg's warnings have numbers only): its flags and width, then the number.
        ++format;
        while (*format && std::strchr("0123456789-.l", *format))
            ++format;
        if (!*format)
            return false;
        ++format;
        if (!std::isxdigit(static_cast<unsigned char>(*text)) && *text != '-')
            return false;
        ++text;
        while (std::isxdigit(static_cast<unsigned char>(*text)))
            ++text;
    }
    return *text == 0;
}

// libjpeg's own emit_message (the first warning goes out, the rest are counted), keeping the first damage warning.
void emit_message(j_common_ptr cinfo, int level)
{
    auto* error = reinterpret_cast<error_manager*>(cinfo->err);
    if (level < 0 && error->damage[0] == 0 && says_damage(cinfo->err->msg_code))
        cinfo->err->format_message(cinfo, error->damage);
    if (level < 0) {
        if (cinfo->err->num_warnings == 0 || cinfo->err->trace_level >= 3)
            cinfo->err->output_message(cinfo);
        cinfo->err->num_warnings++;
    } else if (cinfo->err->trace_level >= level) {
        cinfo->err->output_message(cinfo);
    }
}

void error_exit(j_common_ptr cinfo)
{
    // libjpeg's word for buffers past max_memory_to_use speaks of a backing store.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
        FreeImage_OutputMessageProc(plugin_format_id, "Its decoder needs more memory than the system has available");
    else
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
    // The bytes of a memory stream, handed to libjpeg whole on the first fill; null for other streams.
    freeimage_memory_stream* memory;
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
    if (freeimage_memory_stream* memory = source->memory; memory && memory->position < memory->size) {
        source->pub.next_input_byte = memory->data + memory->position;
        source->pub.bytes_in_buffer = std::size_t(memory->size - memory->position);
        memory->position = memory->size;
        source->start_of_file = false;
        return TRUE;
    }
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

bool supported_components(int count)
{
    return count == 1 || count == 3 || count == 4;
}

// Everything the decoder owns, in one block that outlives the setjmp point.
struct decode_job
{
    jpeg_decompress_struct cinfo;
    error_manager error;
    source_manager source;
    jpeg_progress_mgr progress;
    FIBITMAP* bitmap;
};

// Every scan of a progressive file is a pass over all its blocks: a few hundred tiny scans cost minutes. Real files
// have about ten; libjpeg-turbo's own fuzzers and its djpeg -maxscans stop at this many.
constexpr int scan_limit = 500;

// Called for every row group libjpeg reads or puts out, in every scan.
void progress_monitor(j_common_ptr cinfo)
{
    if (cancel_flag && cancel_flag->load(std::memory_order_relaxed))
        std::longjmp(reinterpret_cast<error_manager*>(cinfo->err)->jump, 1);
    // libjpeg counts passes (the input pass that reads every scan of a multi-scan file, the output pass) and the row
    // groups of the present one.
    const jpeg_progress_mgr& progress = *cinfo->progress;
    if (progress_fraction && progress.pass_limit > 0 && progress.total_passes > 0) {
        const double in_pass = double(progress.pass_counter) / double(progress.pass_limit);
        const double fraction = (progress.completed_passes + in_pass) / progress.total_passes;
        progress_fraction->store(std::clamp(fraction, 0.0, 1.0), std::memory_order_relaxed);
    }
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number <= scan_limit)
        return;
    FreeImage_OutputMessageProc(plugin_format_id, "The JPEG data has more than %d scans", scan_limit);
    std::longjmp(reinterpret_cast<error_manager*>(cinfo->err)->jump, 1);
}

std::uint64_t saturating_difference(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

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
        // Read first: the conversion may run in place.
        const unsigned c = source[0], m = source[1], y = source[2], k = source[3];
        target[FI_RGBA_RED] = BYTE(k * c / 255);
        target[FI_RGBA_GREEN] = BYTE(k * m / 255);
        target[FI_RGBA_BLUE] = BYTE(k * y / 255);
        if (target_bytes == 4)
            target[FI_RGBA_ALPHA] = 0xFF;
    }
}

// Decoded rows are taken in batches of this many: several rows per call let libjpeg hand over whole row groups of a
// subsampled image, and a turned batch fills whole cache lines of the target rows.
constexpr unsigned batch = 16;

// Where the decoded rows go: the bitmap's scan lines in either order, or, for an orientation code, each source
// pixel (x, y) of a W x H image to its turned place.
struct row_target
{
    FIBITMAP* bitmap;
    bool top_down;
    int orientation; // 0 or 2 to 8
    int width;       // of the decoded image
    int height;

    BYTE* line(unsigned y) const { return FreeImage_GetScanLine(bitmap, int(top_down ? y : unsigned(height) - 1 - y)); }
};

// Where source pixel (x, y) of a W x H image lands for an orientation code: the target row depends on y alone for
// the mirroring codes 2 to 4 and on x alone for the transposing codes 5 to 8, the target column the other way round.
template <int Code> int target_row(int x, int y, int width, int height)
{
    if constexpr (Code == 2)
        return y;
    else if constexpr (Code == 3 || Code == 4)
        return height - 1 - y;
    else if constexpr (Code == 5 || Code == 8)
        return x;
    else
        return width - 1 - x;
}

template <int Code> int target_column(int x, int y, int width, int height)
{
    if constexpr (Code == 2 || Code == 3)
        return width - 1 - x;
    else if constexpr (Code == 4)
        return x;
    else if constexpr (Code == 5 || Code == 6)
        return y;
    else
        return height - 1 - y;
}

// Scatters decoded 32-bit rows first .. first + count - 1 to their turned places (scan line 0 of the turned bitmap
// is its top row). The transposing codes write, for each source column, count neighbouring pixels of one target row.
template <int Code> void scatter_turned(JSAMPARRAY rows, unsigned first, unsigned count, const row_target& target)
{
    BYTE* const bits = FreeImage_GetBits(target.bitmap);
    const std::size_t pitch = FreeImage_GetPitch(target.bitmap);
    const int width = target.width, height = target.height;
    const auto target_line = [bits, pitch](int row) { return reinterpret_cast<std::uint32_t*>(bits + row * pitch); };
    if constexpr (Code <= 4) {
        for (unsigned i = 0; i < count; ++i) {
            const int y = int(first + i);
            const auto* from = reinterpret_cast<const std::uint32_t*>(rows[i]);
            std::uint32_t* to = target_line(target_row<Code>(0, y, width, height));
            if constexpr (Code == 4)
                std::memcpy(to, from, std::size_t(width) * 4);
            else
                for (int x = 0; x < width; ++x)
                    to[width - 1 - x] = from[x];
        }
    } else {
        const int first_column = target_column<Code>(0, int(first), width, height);
        const int step = Code == 5 || Code == 6 ? 1 : -1;
        const std::uint32_t* from[batch];
        for (unsigned i = 0; i < count; ++i)
            from[i] = reinterpret_cast<const std::uint32_t*>(rows[i]);
        for (int x = 0; x < width; ++x) {
            std::uint32_t* to = target_line(target_row<Code>(x, 0, width, height)) + first_column;
            for (unsigned i = 0; i < count; ++i)
                to[int(i) * step] = from[i][x];
        }
    }
}

void scatter_turned(JSAMPARRAY rows, unsigned first, unsigned count, const row_target& target)
{
    switch (target.orientation) {
    case 2:
        return scatter_turned<2>(rows, first, count, target);
    case 3:
        return scatter_turned<3>(rows, first, count, target);
    case 4:
        return scatter_turned<4>(rows, first, count, target);
    case 5:
        return scatter_turned<5>(rows, first, count, target);
    case 6:
        return scatter_turned<6>(rows, first, count, target);
    case 7:
        return scatter_turned<7>(rows, first, count, target);
    case 8:
        return scatter_turned<8>(rows, first, count, target);
    default:
        return;
    }
}

void read_rows(jpeg_decompress_struct& cinfo, const row_target& target, layout kind)
{
    const unsigned height = cinfo.output_height;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    // Decoded rows go through a buffer when they are converted (CMYK) or turned.
    JSAMPARRAY buffer = nullptr;
    if (cmyk || target.orientation)
        buffer = cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                         cinfo.output_width * std::max(4, cinfo.output_components), batch);
    const int target_bytes = kind == layout::freeimage ? 3 : 4;
    JSAMPROW rows[batch];
    while (cinfo.output_scanline < height) {
        const unsigned first = cinfo.output_scanline;
        const unsigned count = std::min(batch, height - first);
        for (unsigned i = 0; i < count; ++i)
            rows[i] = buffer ? buffer[i] : target.line(first + i);
        unsigned done = 0;
        while (done < count)
            done += jpeg_read_scanlines(&cinfo, rows + done, count - done);
        if (cmyk)
            for (unsigned i = 0; i < count; ++i) {
                // In place is safe for 4 bytes per pixel; 3-byte targets are the bitmap's own lines.
                BYTE* line = target.orientation ? rows[i] : target.line(first + i);
                cmyk_row(rows[i], line, cinfo.output_width, target_bytes);
            }
        if (target.orientation)
            scatter_turned(rows, first, count, target);
    }
}

// Decodes into job.bitmap; false (bitmap released, message sent) on a fatal error.
bool decode(decode_job& job, FreeImageIO* io, fi_handle handle, int flags)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = error_exit;
    job.error.pub.output_message = output_message;
    job.error.pub.emit_message = emit_message;
    job.error.damage[0] = 0;
    if (setjmp(job.error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        unload_bitmap(job.bitmap);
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
    job.source.memory =
        (flags & memory_source) == memory_source ? static_cast<freeimage_memory_stream*>(handle) : nullptr;
    cinfo.src = &job.source.pub;
    job.progress = jpeg_progress_mgr{};
    job.progress.progress_monitor = progress_monitor;
    cinfo.progress = &job.progress;
    // Only the ICC profile's markers are kept; Exif and the rest are skipped unread.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg hands other counts (2, 5 to 10) over unconverted, as many bytes per pixel as components: no bitmap
    // layout here holds them.
    if (!supported_components(cinfo.num_components)) {
        FreeImage_OutputMessageProc(plugin_format_id,
                                    "Can't read a JPEG of %d colour components: only 1 (grey), 3 (colour) and 4 "
                                    "(CMYK) are supported",
                                    cinfo.num_components);
        std::longjmp(job.error.jump, 1);
    }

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
    // libjpeg's own buffers (the coefficients of a progressive or multi-scan image) may take what the system can give
    // besides the bitmap; past that, without backing store, it ends the decode with a message instead of swapping.
    const std::uint64_t bitmap_bytes = std::uint64_t(cinfo.image_width) * cinfo.image_height * 4;
    // (0 would mean no limit.)
    cinfo.mem->max_memory_to_use = long(std::clamp<std::uint64_t>(
        saturating_difference(available_memory_bytes(), bitmap_bytes), 1, std::uint64_t(LONG_MAX)));
    jpeg_start_decompress(&cinfo);

    const bool header_only = (flags & FIF_LOAD_NOPIXELS) == FIF_LOAD_NOPIXELS;
    const int orientation = kind == layout::freeimage ? 0 : (flags >> 24) & 0xF;
    const bool transposed = orientation >= 5 && orientation <= 8;
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    const int bitmap_width = transposed ? height : width, bitmap_height = transposed ? width : height;
    if (!header_only && kind != layout::freeimage && (flags & toolkit_memory) == toolkit_memory)
        job.bitmap = allocate_bitmap_uninitialised(FIT_BITMAP, bitmap_width, bitmap_height, 32, FI_RGBA_RED_MASK,
                                                   FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    else
        job.bitmap =
            FreeImage_AllocateHeaderT(header_only, FIT_BITMAP, bitmap_width, bitmap_height, bits_per_pixel(kind, cinfo),
                                      FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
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
    if (orientation >= 2 && orientation <= 8)
        FreeImage_SetMetadataKeyValue(FIMD_CUSTOM, job.bitmap, turned_key, "1");
    if (!header_only) {
        const int turn = orientation >= 2 && orientation <= 8 ? orientation : 0;
        read_rows(cinfo, row_target{job.bitmap, top_down, turn, width, height}, kind);
        jpeg_finish_decompress(&cinfo);
        if (job.error.damage[0] != 0)
            FreeImage_SetMetadataKeyValue(FIMD_CUSTOM, job.bitmap, damage_key, job.error.damage);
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
    fill_load_only_plugin(plugin, {format_proc, description_proc, extension_proc, mime_proc, validate_proc, load_proc});
}

} // namespace

void set_cancel_flag(const std::atomic<bool>* flag)
{
    cancel_flag = flag;
}

void set_progress_fraction(std::atomic<double>* fraction)
{
    progress_fraction = fraction;
}

bool was_turned(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!bitmap || !FreeImage_GetMetadata(FIMD_CUSTOM, bitmap, turned_key, &tag))
        return false;
    FreeImage_SetMetadata(FIMD_CUSTOM, bitmap, turned_key, nullptr);
    return true;
}

std::string damage(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!bitmap || !FreeImage_GetMetadata(FIMD_CUSTOM, bitmap, damage_key, &tag) || !tag)
        return {};
    const auto* text = static_cast<const char*>(FreeImage_GetTagValue(tag));
    std::string result = text ? text : "";
    FreeImage_SetMetadata(FIMD_CUSTOM, bitmap, damage_key, nullptr);
    return result;
}

namespace {

struct write_error_manager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void write_error_exit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<write_error_manager*>(cinfo->err);
    const int system_error = errno;
    cinfo->err->format_message(cinfo, error->message);
    // libjpeg guesses a full disk for every short write; the system knows the reason.
    if (cinfo->err->msg_code == JERR_FILE_WRITE && system_error != 0)
        std::snprintf(error->message, sizeof error->message, "%s", std::strerror(system_error));
    std::longjmp(error->jump, 1);
}

// An APP2 ICC_PROFILE marker holds this much of the profile; its sequence number and count are one byte each.
constexpr long icc_marker_bytes = 65519;
constexpr long icc_markers_max = 255;

void write_icc_record(j_compress_ptr cinfo, const FIICCPROFILE* record)
{
    // FreeImage's chunking, but the marker count rounded up: FreeImage's size / chunk + 1 counts one marker too many
    // when the size is a multiple of a chunk, and readers then drop the whole profile.
    constexpr long chunk = icc_marker_bytes;
    constexpr unsigned header = 14;
    static const JOCTET signature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    const long size = long(record->size);
    const auto* data = static_cast<const JOCTET*>(record->data);
    const long markers = (size + chunk - 1) / chunk;
    for (long i = 0; i < size; i += chunk) {
        const unsigned length = unsigned(std::min(size - i, chunk));
        jpeg_write_m_header(cinfo, JPEG_APP0 + 2, length + header);
        for (const JOCTET byte : signature)
            jpeg_write_m_byte(cinfo, byte);
        jpeg_write_m_byte(cinfo, JOCTET(i / chunk + 1));
        jpeg_write_m_byte(cinfo, JOCTET(markers));
        for (unsigned k = 0; k < length; ++k)
            jpeg_write_m_byte(cinfo, data[i + k]);
    }
}

// libjpeg's errors jump back here; nothing between owns a resource. The caller destroys the compressor.
bool compress(jpeg_compress_struct* cinfo, write_error_manager* error, std::FILE* file, FIBITMAP* bitmap, int quality,
              const std::string* exif_block)
{
    if (setjmp(error->jump))
        return false;
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = FreeImage_GetWidth(bitmap);
    cinfo->image_height = FreeImage_GetHeight(bitmap);
    // libjpeg-turbo reads the blue, green, red, alpha bytes as they lie; the colour conversion is the same
    // arithmetic as for packed RGB.
    cinfo->in_color_space = JCS_EXT_BGRX;
    cinfo->input_components = 4;
    jpeg_set_defaults(cinfo);
    cinfo->X_density = UINT16(0.5 + 0.0254 * FreeImage_GetDotsPerMeterX(bitmap));
    cinfo->Y_density = UINT16(0.5 + 0.0254 * FreeImage_GetDotsPerMeterY(bitmap));
    cinfo->density_unit = 1;
    cinfo->comp_info[0].h_samp_factor = 2;
    cinfo->comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        cinfo->comp_info[c].h_samp_factor = 1;
        cinfo->comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    if (!exif_block->empty())
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif_block->data()),
                          unsigned(exif_block->size()));
    if (const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap); record && record->size && record->data)
        write_icc_record(cinfo, record);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = FreeImage_GetScanLine(bitmap, int(cinfo->next_scanline));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

struct file_closer
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool writes_like_freeimage(FIBITMAP* bitmap)
{
    if (!bitmap || FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 32)
        return false;
    if (const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap); record && (record->flags & FIICC_COLOR_IS_CMYK))
        return false;
    for (const FREE_IMAGE_MDMODEL model : {FIMD_COMMENTS, FIMD_IPTC, FIMD_XMP, FIMD_EXIF_RAW})
        if (FreeImage_GetMetadataCount(model, bitmap) > 0)
            return false;
    return FreeImage_GetThumbnail(bitmap) == nullptr;
}

bool write_top_down_32_bits(FIBITMAP* bitmap, const char* file_name, int quality, const std::string& exif_block,
                            std::string& failure)
{
    if (exif_block.size() > 65533) {
        failure = "the Exif block is too long for a JPEG marker";
        return false;
    }
    if (const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
        record && record->data && record->size > icc_markers_max * icc_marker_bytes) {
        failure = "the ICC profile is too large for a JPEG file";
        return false;
    }
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name, "wb"));
    if (!file) {
        failure = std::strerror(errno);
        return false;
    }
    jpeg_compress_struct cinfo{};
    write_error_manager error{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = write_error_exit;
    errno = 0;
    const bool written = compress(&cinfo, &error, file.get(), bitmap, std::clamp(quality, 1, 100), &exif_block);
    jpeg_destroy_compress(&cinfo);
    const bool closed = std::fclose(file.release()) == 0;
    if (!written)
        failure = error.message;
    else if (!closed)
        failure = std::strerror(errno);
    return written && closed;
}

bool warning_says_damage(const char* text)
{
    if (!text)
        return false;
    jpeg_error_mgr error;
    jpeg_std_error(&error);
    for (int code = 0; code <= error.last_jpeg_message; ++code)
        if (says_damage(code) && error.jpeg_message_table[code] && words_of(error.jpeg_message_table[code], text))
            return true;
    return false;
}

int format()
{
    // FreeImage's JPEG plugin stays registered for saving; the loader asks this one for JPEG pixels.
    static const int id = int(FreeImage_RegisterLocalPlugin(init_proc, nullptr, nullptr, nullptr, nullptr));
    return id;
}

} // namespace lv::jpeg_plugin
