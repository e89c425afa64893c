// The decoder process: finds the format of one encoded image, checks the size its header declares and decodes it
// with FreeImage (camera RAW files through LibRaw), away from the program, whose process a reader that breaks on a
// damaged file would otherwise take down with it.
//
// Usage: tonequill-decode NAME SUFFIX MEMORY_BYTES. The encoded file is standard input (a regular file or a
// memory file, mapped rather than read), NAME names it in messages, SUFFIX (may be empty) is its name's suffix for
// a format its content does not tell, MEMORY_BYTES the memory its load may take (what the system has available).
// The decoded image goes into the memory file at descriptor 3 as a decoded-bitmap frame: rows top-down, and, where
// the program would convert them, already in the 32-bit or 64-bit form it keeps. Standard output carries one line per
// finding ("format NAME", "declared WIDTH HEIGHT", "damage TEXT", "failure TEXT"); the exit code is one of
// lv::decoder_exit_code; standard error carries the readers' own messages.

#include "decode/tiff_layouts.h"
#include "decode/tiff_pixel_reads.h"

#include "lv/image/decoded_bitmap_frame.h"
#include "lv/image/freeimage_memory_stream.h"
#include "lv/image/freeimage_message_log.h"
#include "lv/image/image_declared_size.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/libraw_decoder.h"
#include "lv/image/pixel_normalisation.h"
#include "lv/image/png_kit.h"
#include "lv/image/raw_plugin.h"
#include "lv/image/tiff_directory.h"
#include "lv/image/tiff_icc_profile_hidden.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QString>

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Under AddressSanitizer (where no address-space limit can be set) an allocation a damaged header asks for fails
// as it does under that limit in other builds, and FreeImage then refuses the file instead of the decoder ending.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=3072";
}

namespace {

constexpr int answer_descriptor = 3;
// What the decoder may take besides what it has mapped already, and per declared pixel (the decoded bitmap in
// its widest type, the answer, LibRaw's working images).
constexpr std::uint64_t memory_floor_bytes = std::uint64_t(512) << 20;
constexpr std::uint64_t memory_bytes_per_pixel = 64;
// Per thread besides its stack: its guard page, thread-local storage and OpenMP's own.
constexpr std::uint64_t thread_extra_bytes = std::uint64_t(1) << 20;
// OMP_NUM_THREADS beyond this is not believed.
constexpr std::uint64_t max_threads_budgeted = 4096;

// Ends without the exit handlers: what FreeImage leaves allocated after a failed decode is the process's to drop,
// and a leak report would turn a clean answer into a failure.
[[noreturn]] void finish(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void say(const char* key, const std::string& text)
{
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::printf("%s %s\n", key, line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void fail(int code, const std::string& why)
{
    say("failure", why);
    finish(code);
}

// The encoded file: mapped when it is a regular or memory file, read otherwise.
struct encoded_file
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::vector<unsigned char> read;
    // The file mapped, for the stream's long reads; -1 when the data was read.
    int descriptor = -1;
};

bool open_encoded(encoded_file& file)
{
    struct stat status;
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        file.size = std::size_t(status.st_size);
        if (file.size == 0)
            return false;
        void* mapped = ::mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
        if (mapped == MAP_FAILED)
            return false;
        file.data = static_cast<const unsigned char*>(mapped);
        file.descriptor = STDIN_FILENO;
        return true;
    }
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        file.read.insert(file.read.end(), buffer, buffer + count);
    }
    file.data = file.read.data();
    file.size = file.read.size();
    return file.size > 0;
}

// The format of the bytes, as the program found it before it decoded out of process. FreeImage tests TIFF before
// any later plugin, so a TIFF-based camera file (CR2, NEF, ARW, DNG) is offered to the RAW plugin before it counts
// as TIFF; a TIFF that holds no sensor data is not, since LibRaw would take its pixels for sensor data.
FREE_IMAGE_FORMAT find_format(FreeImageIO& io, lv::freeimage_memory_stream& stream, const std::string& suffix,
                              const encoded_file& file)
{
    const auto raw = FREE_IMAGE_FORMAT(lv::raw_plugin::format());
    stream.position = 0;
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &stream, 0);
    stream.position = 0;
    if (format == FIF_TIFF && raw != FIF_UNKNOWN && !lv::tiff_is_plain_image(file.data, file.size) &&
        FreeImage_ValidateFromHandle(raw, &io, &stream))
        format = raw;
    stream.position = 0;
    if (format == FIF_UNKNOWN && !suffix.empty())
        format = FreeImage_GetFIFFromFilename(("file." + suffix).c_str());
    if (format == FIF_RAW)
        format = raw;
    return format;
}

#ifndef __SANITIZE_ADDRESS__
// The threads LibRaw's OpenMP regions run on: OMP_NUM_THREADS (its first level), or one per processor the decoder
// may run on.
std::uint64_t openmp_threads()
{
    if (const char* count = std::getenv("OMP_NUM_THREADS")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(count, &end, 10);
        if (end != count && value > 0)
            return std::min<std::uint64_t>(value, max_threads_budgeted);
    }
    cpu_set_t processors;
    if (::sched_getaffinity(0, sizeof processors, &processors) == 0)
        return std::max(1, CPU_COUNT(&processors));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The stack an OpenMP thread gets: OMP_STACKSIZE (kilobytes unless it says B, K, M or G), or the threads' default.
std::uint64_t openmp_stack_bytes()
{
    if (const char* size = std::getenv("OMP_STACKSIZE")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(size, &end, 10);
        if (end != size && value > 0) {
            const char unit = char(std::toupper(static_cast<unsigned char>(*end)));
            const int shift = unit == 'B' ? 0 : unit == 'M' ? 20 : unit == 'G' ? 30 : 10;
            return value > (std::uint64_t(1) << 40) >> shift ? std::uint64_t(1) << 40 : value << shift;
        }
    }
    std::size_t bytes = std::size_t(8) << 20;
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) == 0) {
        ::pthread_attr_getstacksize(&attributes, &bytes);
        ::pthread_attr_destroy(&attributes);
    }
    return bytes;
}
#endif

// Lowers the address-space limit to what an image of the declared size needs, now that the file is mapped: the
// pixels, a floor, and LibRaw's threads (their stacks; they share one allocator arena).
void limit_memory(std::uint64_t pixels)
{
#ifndef __SANITIZE_ADDRESS__
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    std::uint64_t budget = std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGE_SIZE)) + memory_floor_bytes;
    std::uint64_t per_pixel, threads;
    if (__builtin_mul_overflow(pixels, memory_bytes_per_pixel, &per_pixel) ||
        __builtin_add_overflow(budget, per_pixel, &budget) ||
        __builtin_mul_overflow(openmp_threads(), openmp_stack_bytes() + thread_extra_bytes, &threads) ||
        __builtin_add_overflow(budget, threads, &budget))
        return;
    rlimit current;
    if (::getrlimit(RLIMIT_AS, &current) != 0 || (current.rlim_cur != RLIM_INFINITY && current.rlim_cur <= budget))
        return;
    const rlimit lowered{rlim_t(budget), rlim_t(budget)};
    ::setrlimit(RLIMIT_AS, &lowered);
#else
    (void)pixels;
#endif
}

// An allocation refused (the address-space limit, or no memory left) ends the decoder with the exit that says so,
// wherever it happens: in a reader's thread, or in an OpenMP region that an exception may not leave.
[[noreturn]] void out_of_memory()
{
    const char text[] = "failure Not enough memory.\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, sizeof text - 1);
    _exit(lv::decoder_exit_out_of_memory);
}

[[noreturn]] void terminate_for_an_exception()
{
    if (std::current_exception()) {
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const std::bad_alloc&) {
            out_of_memory();
        } catch (...) {
            if (lv::libraw_decoder::allocation_failure(std::current_exception()))
                out_of_memory();
        }
    }
    std::abort();
}

// LibRaw's image size, from its header-only load: it bounds its own allocations, so the size serves the time and
// memory limits rather than the check.
std::optional<lv::image_declared_size> camera_file_size(FREE_IMAGE_FORMAT format, FreeImageIO& io,
                                                        lv::freeimage_memory_stream& stream)
{
    stream.position = 0;
    FIBITMAP* header = FreeImage_LoadFromHandle(format, &io, &stream, FIF_LOAD_NOPIXELS);
    if (!header)
        return std::nullopt;
    lv::image_declared_size size;
    size.width = FreeImage_GetWidth(header);
    size.height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
    return size;
}

// Runs body(first, end) over bands of rows on a few threads.
template <typename Body> void for_rows(unsigned height, Body body)
{
    const unsigned threads = std::max(1u, std::min({std::thread::hardware_concurrency(), 4u, height / 64 + 1}));
    std::vector<std::thread> workers;
    const unsigned band = (height + threads - 1) / threads;
    try {
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(body, std::min(height, t * band), std::min(height, (t + 1) * band));
    } catch (const std::exception&) {
        // Fewer threads: the rest is done on this one.
    }
    const unsigned done = unsigned(workers.size() + 1) * band;
    body(0u, std::min(height, band));
    if (done < height)
        body(done, height);
    for (std::thread& worker : workers)
        worker.join();
}

using bitmap_owner = lv::image_freeimage::bitmap_ptr;

constexpr const char* unreadable_tiff_layout =
    "The TIFF data cannot be decoded: this kind of TIFF (its samples' number, size or type) cannot be read.";

// The damage where a read of a TIFF's pixels failed without a word (libtiff says none of a tile that lies past the end
// of data it reads mapped).
constexpr const char* unreadable_tiff_pixels = "a strip or tile of its pixels cannot be decoded";

std::string undecodable_tiff_compression(std::uint16_t compression)
{
    return "The TIFF data cannot be decoded: its compression, " + lv::tiff_compression_name(compression) +
           ", is one this program cannot decode.";
}

// The beginnings of what FreeImage's TIFF reader says of the planes it does not read: a tiled picture's, half floats'
// and LogLuv's.
constexpr const char* freeimage_tiff_layout_refusals[] = {
    "Separated tiled TIFF images are not supported",
    "Unable to handle PLANARCONFIG_SEPARATE",
};

bool freeimage_refused_tiff_layout(const std::vector<std::string>& said)
{
    return std::any_of(said.begin(), said.end(), [](const std::string& message) {
        return std::any_of(std::begin(freeimage_tiff_layout_refusals), std::end(freeimage_tiff_layout_refusals),
                           [&](const char* words) { return message.rfind(words, 0) == 0; });
    });
}

// Whether FreeImage holds a bitmap for the samples of a TIFF's picture. For those of no bitmap type of its own (RGB
// of 32-bit integers, say) its TIFF reader says what it says when memory runs out, even where it allocates no pixels.
bool holds_tiff_samples(FreeImageIO& io, lv::freeimage_memory_stream& stream)
{
    const lv::freeimage_message_log messages;
    stream.position = 0;
    bitmap_owner header(FreeImage_LoadFromHandle(FIF_TIFF, &io, &stream, FIF_LOAD_NOPIXELS));
    const std::vector<std::string>& said = messages.messages();
    return header || std::find(said.begin(), said.end(), lv::raw_plugin::out_of_memory_message) == said.end();
}

// The bitmap FreeImage makes for a TIFF's picture, from its header-only read (whose words are not kept); unknown when
// it makes none.
lv::tiff_picture_bitmap freeimage_tiff_bitmap(FreeImageIO& io, lv::freeimage_memory_stream& stream)
{
    const lv::freeimage_message_log messages;
    stream.position = 0;
    const bitmap_owner header(FreeImage_LoadFromHandle(FIF_TIFF, &io, &stream, FIF_LOAD_NOPIXELS));
    stream.position = 0;
    if (!header)
        return {};
    return {FreeImage_GetPitch(header.get()), FreeImage_GetBPP(header.get())};
}

// A thread writes the frame's rows through a buffer of about this many bytes.
constexpr std::size_t rows_buffer_bytes = std::size_t(256) << 10;

lv::decoded_bitmap_frame_header header_of(FIBITMAP* bitmap, FREE_IMAGE_TYPE type, unsigned bpp)
{
    lv::decoded_bitmap_frame_header h;
    h.type = type;
    h.width = FreeImage_GetWidth(bitmap);
    h.height = FreeImage_GetHeight(bitmap);
    h.bpp = bpp;
    h.dots_per_metre_x = FreeImage_GetDotsPerMeterX(bitmap);
    h.dots_per_metre_y = FreeImage_GetDotsPerMeterY(bitmap);
    return h;
}

// The frame of header h, its rows filled by fill(y, row) on a few threads: row y of the frame (scan line y, padding
// zero) from a few rows' buffer that is then written to the frame's file.
template <typename Fill> void answer_rows(const lv::decoded_bitmap_frame_header& h, Fill fill)
{
    std::string failure;
    lv::decoded_bitmap_frame_rows frame;
    if (!lv::start_decoded_bitmap_frame(answer_descriptor, h, frame, failure))
        fail(lv::decoder_exit_no_output, "The decoded image cannot be handed over: " + failure + ".");
    std::atomic<bool> written{true};
    std::mutex writing;
    for_rows(frame.height, [&](unsigned first, unsigned end) {
        if (first >= end)
            return;
        const std::size_t per_write =
            std::min<std::size_t>(end - first, std::max<std::size_t>(1, rows_buffer_bytes / frame.pitch));
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[per_write * frame.pitch]());
        if (!buffer) {
            written = false;
            return;
        }
        for (unsigned y = first; y < end && written;) {
            const unsigned count = unsigned(std::min<std::size_t>(per_write, end - y));
            for (unsigned k = 0; k < count; ++k)
                fill(y + k, buffer.get() + k * frame.pitch);
            // One write at a time: the file's lock spins rather than sleeps while another thread holds it.
            const std::lock_guard<std::mutex> lock(writing);
            if (!lv::write_decoded_bitmap_frame_rows(frame, y, count, buffer.get()))
                written = false;
            y += count;
        }
    });
    if (!written)
        fail(lv::decoder_exit_no_output, "The decoded image cannot be handed over: its rows cannot be written.");
}

// The rows of source in reverse order into a frame of the same form.
void answer_flipped(FIBITMAP* source, lv::decoded_bitmap_frame_header h)
{
    h.red_mask = FreeImage_GetRedMask(source);
    h.green_mask = FreeImage_GetGreenMask(source);
    h.blue_mask = FreeImage_GetBlueMask(source);
    const unsigned height = h.height;
    const std::size_t line = FreeImage_GetLine(source);
    answer_rows(h, [&](unsigned y, unsigned char* row) {
        std::memcpy(row, FreeImage_GetScanLine(source, int(height - 1 - y)), line);
    });
}

// The decoded bitmap, top-down and in the form the program keeps: 32-bit for FreeImage's standard bitmaps and
// whatever converts to them, 16-bit RGBA for 16-bit RGB, float RGB(A) and grey wider than 8 bits, the rest as
// decoded. A depth the program does not take (1 or 4 bits) goes as decoded, palette and all, for the program to
// refuse.
void answer(FIBITMAP* decoded, const std::vector<unsigned char>& profile)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(decoded);
    const unsigned bpp = FreeImage_GetBPP(decoded), height = FreeImage_GetHeight(decoded),
                   width = FreeImage_GetWidth(decoded);
    lv::decoded_bitmap_frame_header h = header_of(decoded, type, bpp);
    h.profile = profile.data();
    h.profile_bytes = std::uint32_t(profile.size());
    if (!lv::supported_pixel_depth(bpp)) {
        h.palette = FreeImage_GetPalette(decoded);
        h.palette_entries = h.palette ? FreeImage_GetColorsUsed(decoded) : 0;
        h.transparency = FreeImage_GetTransparencyTable(decoded);
        h.transparency_entries = h.palette ? std::min(FreeImage_GetTransparencyCount(decoded), h.palette_entries) : 0;
        return answer_flipped(decoded, h);
    }
    bitmap_owner converted;
    switch (lv::pixel_normalisation_of(decoded)) {
    case lv::pixel_normalisation::none:
        return answer_flipped(decoded, h);
    case lv::pixel_normalisation::to_32_bits:
        if (bpp == 24 && FreeImage_GetColorType(decoded) == FIC_RGB) {
            h.bpp = 32;
            h.red_mask = FI_RGBA_RED_MASK;
            h.green_mask = FI_RGBA_GREEN_MASK;
            h.blue_mask = FI_RGBA_BLUE_MASK;
            answer_rows(h, [&](unsigned y, unsigned char* to) {
                const BYTE* from = FreeImage_GetScanLine(decoded, int(height - 1 - y));
                for (unsigned x = 0; x < width; ++x, from += 3, to += 4) {
                    to[FI_RGBA_BLUE] = from[FI_RGBA_BLUE];
                    to[FI_RGBA_GREEN] = from[FI_RGBA_GREEN];
                    to[FI_RGBA_RED] = from[FI_RGBA_RED];
                    to[FI_RGBA_ALPHA] = 0xFF;
                }
            });
            return;
        }
        converted.reset(lv::normalise_to_32_bits(decoded));
        break;
    case lv::pixel_normalisation::to_rgba16:
        h.type = FIT_RGBA16;
        h.bpp = 64;
        if (type == FIT_RGBF || type == FIT_RGBAF)
            h.dots_per_metre_x = h.dots_per_metre_y = 2835; // those of a bitmap FreeImage allocates
        answer_rows(h, [&](unsigned y, unsigned char* row) {
            lv::row_to_rgba16(type, FreeImage_GetScanLine(decoded, int(height - 1 - y)),
                              reinterpret_cast<FIRGBA16*>(row), width);
        });
        return;
    }
    if (!converted) {
        const int bits = 32;
        fail(lv::decoder_exit_out_of_memory, "Not enough memory for " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels at " + std::to_string(bits) +
                                                 " bits.");
    }
    lv::decoded_bitmap_frame_header c = header_of(converted.get(), FIT_BITMAP, 32);
    c.profile = h.profile;
    c.profile_bytes = h.profile_bytes;
    answer_flipped(converted.get(), c);
}

// The embedded profile: a TIFF's as its first directory holds it (FreeImage is kept from it, see
// tiff_icc_profile_hidden), the bitmap's ICC record, or a PNG's iCCP chunk, which Debian's FreeImage never returns.
std::vector<unsigned char> embedded_profile(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const encoded_file& file)
{
    if (format == FIF_TIFF) {
        lv::tiff_icc_profile profile =
            lv::read_tiff_icc_profile(file.data, file.size, lv::decoded_bitmap_frame_profile_limit);
        if (!profile.failure.empty())
            std::fprintf(stderr, "The embedded ICC profile cannot be read (%s); the image is taken as having none.\n",
                         profile.failure.c_str());
        return std::move(profile.bytes);
    }
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    if (record && record->data && record->size > 0) {
        const auto* data = static_cast<const unsigned char*>(record->data);
        return std::vector<unsigned char>(data, data + record->size);
    }
    if (format == FIF_PNG && file.size <= std::size_t(INT32_MAX)) {
        const QByteArray chunk = lv::png_embedded_icc_profile(
            QByteArray::fromRawData(reinterpret_cast<const char*>(file.data), int(file.size)));
        return std::vector<unsigned char>(chunk.begin(), chunk.end());
    }
    return {};
}

// The picture of a TIFF whose layout FreeImage misreads, read by the decoder itself and answered: as far as libtiff
// decodes it where it is damaged, which is said.
void decode_tiff_layout(TIFF* tiff, const lv::tiff_layout& layout, const encoded_file& file,
                        std::optional<lv::tiff_icc_profile_hidden>& profile_hidden)
{
    lv::set_tiff_picture_directory(file.data, file.size, lv::tiff_picture_bitmap{});
    const lv::freeimage_message_log messages;
    const bitmap_owner decoded = lv::read_tiff_picture(tiff, layout);
    if (!decoded)
        fail(lv::decoder_exit_not_decoded, unreadable_tiff_layout);
    std::string damage = messages.tiff_pixels_damage();
    if (damage.empty() && !lv::tiff_picture_reads_succeeded())
        damage = unreadable_tiff_pixels;
    if (!damage.empty())
        say("damage", damage);
    profile_hidden.reset();
    answer(decoded.get(), embedded_profile(decoded.get(), FIF_TIFF, file));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tonequill-decode NAME SUFFIX MEMORY_BYTES < encoded-file 3<> frame-file\n");
        finish(lv::decoder_exit_usage);
    }
    // The answer's file size limit (the program's, or the user's) fails the frame's write, which is reported, instead
    // of ending the decoder as if the file had broken it.
    std::signal(SIGXFSZ, SIG_IGN);
    // Threads share the first arena of the allocator: each further arena would reserve 64 MB of the address space
    // that the limit holds for pixels.
    ::mallopt(M_ARENA_MAX, 1);
    std::set_new_handler(out_of_memory);
    std::set_terminate(terminate_for_an_exception);
    const QString name = QString::fromUtf8(argv[1]);
    const std::string suffix = argv[2];
    const std::uint64_t memory_bytes = std::strtoull(argv[3], nullptr, 10);
    lv::image_freeimage::init();

    encoded_file file;
    if (!open_encoded(file))
        fail(lv::decoder_exit_not_decoded, "The encoded file cannot be read.");
    if (file.size > std::size_t(std::numeric_limits<long>::max()))
        fail(lv::decoder_exit_not_decoded, "The file is too large.");
    lv::freeimage_memory_stream stream{file.data, long(file.size)};
    stream.descriptor = file.descriptor;
    FreeImageIO io = lv::freeimage_memory_stream::io();
    const FREE_IMAGE_FORMAT format = find_format(io, stream, suffix, file);
    if (format == FIF_UNKNOWN)
        fail(lv::decoder_exit_unknown_format, "Unknown image format.");
    const char* format_name = FreeImage_GetFormatFromFIF(format);
    say("format", format_name ? format_name : "image");

    try {
        // FreeImage's TIFF reader (the header-only one too) never sees a profile it would copy from freed memory.
        std::optional<lv::tiff_icc_profile_hidden> profile_hidden;
        if (format == FIF_TIFF)
            profile_hidden.emplace();
        // Forged or truncated headers are refused before anything is allocated for them.
        std::optional<lv::image_declared_size> declared = lv::read_image_declared_size(format, file.data, file.size);
        if (!declared && format == FREE_IMAGE_FORMAT(lv::raw_plugin::format()))
            declared = camera_file_size(format, io, stream);
        if (declared) {
            say("declared", std::to_string(declared->width) + " " + std::to_string(declared->height));
            const QString refusal = lv::image_declared_size_refusal(format, file.data, file.size,
                                                                    lv::image_decoding::decoder_process, memory_bytes);
            if (!refusal.isEmpty()) {
                std::fprintf(stderr, "Can't load %s. %s\n", argv[1], refusal.toUtf8().constData());
                fail(lv::decoder_exit_refused, refusal.toStdString());
            }
            std::uint64_t pixels = 0;
            if (!__builtin_mul_overflow(declared->width, declared->height, &pixels))
                limit_memory(pixels);
        }

        stream.position = 0;
        stream.fill_past_end = lv::freeimage_memory_stream::fill_for_format(format);
        const int flags = format == FREE_IMAGE_FORMAT(lv::raw_plugin::format()) ? lv::raw_plugin::loader_flags : 0;
        if (format == FIF_TIFF) {
            // The layout decides the reader; a directory libtiff cannot read is left to FreeImage, which says why.
            const lv::tiff_in_memory tiff(file.data, file.size);
            const std::optional<lv::tiff_layout> layout =
                tiff.get() ? lv::read_tiff_layout(tiff.get()) : std::optional<lv::tiff_layout>();
            const lv::tiff_reader reader = layout ? lv::tiff_reader_for(*layout) : lv::tiff_reader::freeimage;
            if (reader == lv::tiff_reader::refused)
                fail(lv::decoder_exit_not_decoded, unreadable_tiff_layout);
            if (reader == lv::tiff_reader::compression_refused)
                fail(lv::decoder_exit_not_decoded, undecodable_tiff_compression(layout->compression));
            if (reader == lv::tiff_reader::decoder) {
                decode_tiff_layout(tiff.get(), *layout, file, profile_hidden);
                finish(lv::decoder_exit_decoded);
            }
            // FreeImage's reader of tiles copies whole rows of tiles into the rows of its bitmap.
            const bool tiled = layout ? layout->tiled : lv::tiff_is_tiled(file.data, file.size);
            lv::set_tiff_picture_directory(file.data, file.size,
                                           tiled ? freeimage_tiff_bitmap(io, stream) : lv::tiff_picture_bitmap{});
        }
        lv::freeimage_message_log messages;
        bitmap_owner decoded(FreeImage_LoadFromHandle(format, &io, &stream, flags));
        // Once libtiff has read the picture's pixels whole, FreeImage's own words ("Corrupted tiled TIFF file") are
        // about a later directory, which it reads after the picture for a thumbnail.
        const std::string damage = format == FIF_TIFF && decoded && lv::tiff_picture_reads_succeeded()
                                       ? messages.tiff_pixels_damage()
                                       : messages.damage();
        if (!decoded) {
            const std::vector<std::string>& said = messages.messages();
            if (std::find(said.begin(), said.end(), lv::raw_plugin::out_of_memory_message) != said.end()) {
                if (format == FIF_TIFF && !holds_tiff_samples(io, stream))
                    fail(lv::decoder_exit_not_decoded, unreadable_tiff_layout);
                out_of_memory();
            }
            // A layout refused says nothing of the data, though FreeImage then says "Corrupted tiled TIFF file".
            if (format == FIF_TIFF && (lv::tiff_picture_layout_refused() || freeimage_refused_tiff_layout(said)))
                fail(lv::decoder_exit_not_decoded, unreadable_tiff_layout);
            // FreeImage's TIFF reader gives up a picture for a strip it cannot read in some layouts.
            if (format == FIF_TIFF && (!damage.empty() || !lv::tiff_picture_reads_succeeded()))
                fail(lv::decoder_exit_not_decoded, "The TIFF file is truncated or damaged: " +
                                                       (damage.empty() ? unreadable_tiff_pixels : damage) + ".");
            finish(lv::decoder_exit_not_decoded);
        }
        if (!damage.empty())
            say("damage", damage);
        profile_hidden.reset();
        answer(decoded.get(), embedded_profile(decoded.get(), format, file));
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::exception& error) {
        // The memory stream's end of the data under a reader that would not stop reading.
        std::fprintf(stderr, "%s\n", error.what());
        finish(lv::decoder_exit_not_decoded);
    }
    finish(lv::decoder_exit_decoded);
}
