// A fixed-seed mutation run over every reader of outside input: small good files of each kind, damaged by bit
// flips, truncations, insertions, splices and numeric fields set to extremes. Any crash, sanitizer report or
// input that runs too long fails the run and names the input, which is kept under robustness/ in the build tree.

#include "lut_files/lut_cube.h"
#include "lv/foundation/exception.h"
#include "lv/foundation/json.h"
#include "lv/foundation/packet.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/image_unified.h"
#include "lv/image/out_of_process_decoder.h"
#include "lv/lut/icc_profile.h"
#include "lv/lut/icc_template_data.h"
#include "lv/lut/lut_rgba_variable.h"

#include "damaged_image_files.h"
#include "freeimage_encode.h"
#include "icc_test_support.h"
#include "libjpeg_encode.h"
#include "test_support.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// UndefinedBehaviorSanitizer ends the process by SIGABRT, as AddressSanitizer does under the test scripts, so
// that the failing input is named.
extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1";
}

namespace {

using image = lv::image_unified<lv::image_freeimage>;

// Longest time one input may take; a decoder that loops or allocates without end shows up here.
constexpr auto input_time_limit = std::chrono::seconds(10);

// What runs now, for the death callback and the watchdog; set before each input.
char current_input[512] = "";
char current_path[512] = "";
const std::string* current_bytes = nullptr;

void write_text(const char* text)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
}

// Names the input that failed and keeps it where the message says (readers of files have it there already).
// Only calls that are safe in a signal handler.
void print_current_input(const char* why)
{
    if (current_bytes) {
        const int file = open(current_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file >= 0) {
            [[maybe_unused]] const ssize_t kept = write(file, current_bytes->data(), current_bytes->size());
            close(file);
        }
    }
    write_text("\nrobustness: ");
    write_text(why);
    write_text(" on input ");
    write_text(current_input);
    write_text("\n");
}

std::atomic<const char*> failure{"crash or sanitizer report"};

// The sanitizers (abort_on_error, as the test scripts set it) and the watchdog end the process with SIGABRT.
extern "C" void on_abort(int)
{
    print_current_input(failure.load());
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

// Stops the process, naming the input, when one input runs longer than the limit.
class watchdog
{
public:
    watchdog() : thread_([this] { watch(); }) {}
    ~watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void start() { started_.store(now_ms()); }
    void finish() { started_.store(0); }

private:
    static std::int64_t now_ms()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
            const std::int64_t started = started_.load();
            const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(input_time_limit).count();
            if (started != 0 && now_ms() - started > limit) {
                failure.store("time limit exceeded");
                std::abort();
            }
        }
    }

    std::atomic<std::int64_t> started_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Swallows what the readers print for each damaged input; the sanitizers write to the descriptor directly.
class quiet_streams
{
public:
    quiet_streams() : out_(std::cout.rdbuf(&sink_)), err_(std::cerr.rdbuf(&sink_)) {}
    ~quiet_streams()
    {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }

private:
    struct null_buffer : std::streambuf
    {
        int overflow(int c) override { return c; }
    } sink_;
    std::streambuf* out_;
    std::streambuf* err_;
};

struct mutation
{
    std::string bytes;
    std::string description;
};

// The damage done to a good file. Positions favour the first kilobyte, where headers, sizes and offsets are.
class mutator
{
public:
    explicit mutator(unsigned seed) : random_(seed) {}

    mutation mutate(const std::string& seed, const std::string& other)
    {
        mutation m{seed, ""};
        const int steps = next(4) == 0 ? 2 : 1;
        for (int i = 0; i < steps; ++i)
            apply(m, other);
        return m;
    }

private:
    std::size_t next(std::size_t bound) { return bound == 0 ? 0 : std::size_t(random_() % bound); }
    std::size_t position(std::size_t size) { return next(2) ? next(std::min<std::size_t>(size, 1024)) : next(size); }

    void apply(mutation& m, const std::string& other)
    {
        std::string& b = m.bytes;
        std::ostringstream what;
        if (b.empty())
            b = "\0";
        switch (next(6)) {
        case 0: {
            const std::size_t flips = 1 + next(8);
            what << "bit flips at";
            for (std::size_t i = 0; i < flips; ++i) {
                const std::size_t at = position(b.size());
                b[at] = char(b[at] ^ (1 << next(8)));
                what << ' ' << at;
            }
            break;
        }
        case 1: {
            const std::size_t length = next(b.size());
            what << "truncated to " << length;
            b.resize(length);
            break;
        }
        case 2: {
            const std::size_t at = position(b.size() + 1), count = 1 + next(256);
            std::string inserted;
            if (next(2)) {
                for (std::size_t i = 0; i < count; ++i)
                    inserted.push_back(char(next(256)));
                what << count << " random bytes inserted at " << at;
            } else {
                const std::size_t from = next(b.size());
                inserted = b.substr(from, count);
                what << inserted.size() << " bytes from " << from << " repeated at " << at;
            }
            b.insert(at, inserted);
            break;
        }
        case 3: {
            const std::size_t head = position(b.size()), tail = next(other.size());
            what << "first " << head << " bytes spliced to another file's bytes from " << tail;
            b = b.substr(0, head) + other.substr(tail);
            break;
        }
        case 4: {
            static const std::size_t widths[] = {1, 2, 4, 8};
            const std::size_t width = widths[next(4)];
            const std::size_t at = position(b.size());
            static const char* const names[] = {"0", "1", "the largest signed", "the smallest signed", "all ones"};
            const std::size_t kind = next(5);
            const bool big_endian = next(2);
            for (std::size_t i = 0; i < width && at + i < b.size(); ++i) {
                const bool top = big_endian ? i == 0 : i == width - 1;
                const bool bottom = big_endian ? i == width - 1 : i == 0;
                unsigned char v = 0;
                switch (kind) {
                case 1:
                    v = bottom ? 1 : 0;
                    break;
                case 2:
                    v = top ? 0x7F : 0xFF;
                    break;
                case 3:
                    v = top ? 0x80 : 0;
                    break;
                case 4:
                    v = 0xFF;
                    break;
                }
                b[at + i] = char(v);
            }
            what << width << "-byte " << (big_endian ? "big" : "little") << "-endian number at " << at << " set to "
                 << names[kind];
            break;
        }
        default: {
            const std::size_t at = position(b.size()), count = 1 + next(512);
            what << "up to " << count << " bytes deleted at " << at;
            b.erase(at, count);
            break;
        }
        }
        m.description += (m.description.empty() ? "" : ", then ") + what.str();
    }

    std::mt19937 random_;
};

bool write_file(const QString& path, const std::string& bytes)
{
    // A new file each time: ext4 flushes a file that is truncated and rewritten, which costs milliseconds.
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

std::string to_string(const QByteArray& bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A small image with distinct pixels and the sRGB profile embedded, encoded by FreeImage.
std::string encoded_pattern(FREE_IMAGE_FORMAT format, int bits, int flags)
{
    const auto unload = [](FIBITMAP* b) { FreeImage_Unload(b); };
    std::unique_ptr<FIBITMAP, decltype(unload)> bitmap(FreeImage_Allocate(24, 16, 32), unload);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 24; ++x) {
            RGBQUAD colour{BYTE(x * 10), BYTE(y * 15), BYTE((x + y) * 6), BYTE(200 + x)};
            FreeImage_SetPixelColor(bitmap.get(), x, y, &colour);
        }
    if (bits == 24)
        bitmap.reset(FreeImage_ConvertTo24Bits(bitmap.get()));
    else if (bits == 8)
        bitmap.reset(FreeImage_ColorQuantize(
            std::unique_ptr<FIBITMAP, decltype(unload)>(FreeImage_ConvertTo24Bits(bitmap.get()), unload).get(),
            FIQ_WUQUANT));
    if (!bitmap)
        return {};
    std::vector<unsigned char> profile = srgb_profile_bytes();
    FreeImage_CreateICCProfile(bitmap.get(), profile.data(), long(profile.size()));
    return freeimage_encode(bitmap.get(), format, flags);
}

std::string lvlut_seed(const QString& folder)
{
    lv::lut_rgba_variable lut(3, true);
    const QString path = folder + "/seed.lvlut";
    return lut.save_as_lvlut(path, "seed", "Tonequill", "robustness") ? to_string(read_file(path)) : std::string();
}

const char* const cube_seed = "# comment\n"
                              "TITLE \"seed\"\n"
                              "LUT_3D_SIZE 2\n"
                              "DOMAIN_MIN 0.0 0.0 0.0\n"
                              "DOMAIN_MAX 1.0 1.0 1.0\n"
                              "0.0 0.0 0.0\n1.0 0.0 0.0\n0.0 1.0 0.0\n1.0 1.0 0.0\n"
                              "0.0 0.0 1.0\n1.0 0.0 1.0\n0.0 1,0 1.0\n1.0 1.0 1e0\n";

const char* const json_seed = R"({"name": "seed \"q\" \u00e9\n", "edge": 17, "scale": -1.5e3, "ok": true,)"
                              R"( "none": null, "list": [1, 2.5, [3, {"a": []}], "x"], "nested": {"b": false}})";

std::string packet_seed()
{
    lv::packet p;
    p.int8_values = {-1, 2};
    p.uint8_values = {7};
    p.int16_values = {-300, 300, 5};
    p.uint32_values = {1u << 31};
    p.int64_values = {-(1LL << 40), 3};
    p.float_values = {0.5f, -2.0f};
    p.double_values = {1e300};
    p.string_values = {"text", std::string(300, 'z'), ""};
    return p.serialize(false);
}

// The Debian sample CR2 cut down to its first 16 sensor rows.
std::string small_cr2_seed(const QString& path)
{
    return to_string(damaged_image::cr2_strip(read_file(path)));
}

// An XPM whose colour name overruns the message buffer FreeImage's reader formats it into on its stack.
std::string damaged_xpm_seed()
{
    std::string xpm = "/* XPM */\nstatic char *x[] = {\n\"4 4 316 1\",\n\"! c ";
    for (int i = 0; i < 707; ++i)
        xpm.push_back(char(0x80 + (i * 37) % 0x80));
    return xpm + "\",\n};\n";
}

// A JPEG XR container whose image description is a number, which libjxr asserts is text.
std::string asserting_jpeg_xr_seed()
{
    return to_string(QByteArray::fromHex("4949bc01200000000000000000000000" // header, directory at 0x20
                                         "24c3dd6f034efe4bb1853d77768dc90c" // 24-bit BGR
                                         "0600"                             // 6 entries
                                         "0e010300010000000700000001bc0100" // description: a number
                                         "100000001000000080bc040001000000" // pixel format, width
                                         "1000000081bc04000100000010000000" // height
                                         "c0bc0400010000006e000000c1bc0400" // image offset and size
                                         "010000000000000000000000"));
}

std::string icc_seed()
{
    return std::string(reinterpret_cast<const char*>(lv::icc::template_data.data()), lv::icc::template_data.size());
}

// One reader of outside input: its good seed, how many damaged copies to try, and how it reads a file.
struct reader_case
{
    const char* name;
    const char* suffix;
    std::string seed;
    int mutants;
    // Reads the file at path; true when it read it as a whole.
    std::function<bool(const QString& path, const std::string& bytes)> read;
    // Whether the reader takes a file (written before each input) or the bytes.
    bool reads_file = true;
    // Whether the good seed reads: a seed that does not would test little.
    bool seed_reads = true;
};

bool load_image(const QString& path, const std::string&)
{
    image loaded;
    if (!loaded.load(path, true, false, false))
        return false;
    // What the program does next with every loaded image.
    return loaded.image.convert_to_32_bits();
}

bool read_cube(const QString& path, const std::string&)
{
    lv::lut_rgba_variable lut(2);
    try {
        read_cube_lut(lut, path);
        return true;
    } catch (const lv::exception&) {
        return false;
    }
}

bool read_lvlut(const QString& path, const std::string&)
{
    lv::lut_rgba_variable lut(2);
    lut.set_title("before");
    lut.load_lvlut(path);
    return lut.title() != "before";
}

bool read_json(const QString&, const std::string& bytes)
{
    const lv::json::value value = lv::json::interpret(bytes);
    return value.type == lv::json::type_object && !value.to_json(true).empty();
}

bool read_packet(const QString&, const std::string& bytes)
{
    const lv::packet p(bytes);
    return !p.describe(true, false).empty() && p.count_elements() > 0;
}

bool read_icc(const QString&, const std::string& bytes)
{
    lv::icc::profile model;
    try {
        model.read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return !model.write().empty();
    } catch (const lv::exception&) {
        return false;
    }
}

// A JPEG whose Exif block puts its first directory at offset 1 (19,712 entries, far past the block): FreeImage's
// own JPEG plugin reads past its memory on it, even for a header-only load.
QByteArray malformed_exif_jpeg()
{
    return QByteArray::fromHex(
        "ffd8ffe100624578696600004d4d002a000000010005011200030000000100060000011a0005000000010000004a011b00050000"
        "0001000000520128000300000001000200000213000300000001000100000000000000000048000000010000004800000001ffdb"
        "0084000201010101010201010102020202020403020202020504800304060506060605060606070908060709070606080b08090a"
        "0a0a0a0a06080b0c0b0a0c090a0a0a01020202020202050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"
        "0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0affc00011080032004603012200021101031101f8ffda000c"
        "0301000211031100");
}

// The cut-down camera file with jpeg as the embedded preview (IFD0's strip).
std::string cr2_with_preview(const QByteArray& jpeg)
{
    std::string cr2 = small_cr2_seed("/usr/share/doc/rawtran/IMG_5952.CR2");
    if (cr2.empty())
        return {};
    const auto le16 = [&](std::size_t o) {
        return unsigned(std::uint8_t(cr2[o])) | unsigned(std::uint8_t(cr2[o + 1])) << 8;
    };
    const std::size_t ifd0 = le16(4);
    for (unsigned i = 0, count = le16(ifd0); i < count; ++i) {
        const std::size_t entry = ifd0 + 2 + 12 * i;
        const std::size_t strip = le16(entry + 8) | std::size_t(le16(entry + 10)) << 16;
        if (le16(entry) == 0x111)
            cr2.replace(strip, std::size_t(jpeg.size()), to_string(jpeg));
        else if (le16(entry) == 0x117)
            cr2.replace(entry + 8, 4,
                        std::string({char(jpeg.size() & 0xFF), char(jpeg.size() >> 8 & 0xFF), '\0', '\0'}));
    }
    return cr2;
}

std::string le(std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text.push_back(char(value >> (8 * i) & 0xFF));
    return text;
}

std::string be(std::uint64_t value, int bytes)
{
    std::string text = le(value, bytes);
    return std::string(text.rbegin(), text.rend());
}

// A JPEG by FreeImage with its frame header patched to width x height (and to marker), and junk bytes before it.
std::string patched_jpeg(const std::string& jpeg, unsigned width, unsigned height, const std::string& junk,
                         int marker = 0)
{
    std::string patched = jpeg;
    std::size_t sof = std::string::npos;
    for (const char* frame : {"\xFF\xC0", "\xFF\xC2", "\xFF\xC9"})
        sof = std::min(sof, patched.find(frame, 2, 2));
    if (sof == std::string::npos)
        return {};
    patched.replace(sof + 5, 4, be(height, 2) + be(width, 2));
    if (marker)
        patched[sof + 1] = char(marker);
    patched.insert(sof, junk);
    return patched;
}

// Files that each broke a decoder or its stream once: how a load of each must end, and the words of its message.
struct hostile_file
{
    const char* name;
    const char* suffix;
    std::string bytes;
    bool loads;
    const char* error;
    // Damaged copies in the mutation run. None of the arithmetic JPEG: a copy grown past the coding's least size
    // (256 bytes for 65500 x 65500) may declare its 17 GB and decode them for minutes.
    int mutants = 10;
};

std::vector<hostile_file> hostile_files()
{
    const std::string jpeg = encoded_pattern(FIF_JPEG, 24, JPEG_QUALITYGOOD);
    QByteArray fill_before_exif = malformed_exif_jpeg(), junk_before_exif = malformed_exif_jpeg();
    fill_before_exif.insert(2, '\xFF');
    junk_before_exif.insert(2, 'x');
    // A 1 x 1 icon of 8 bits whose header counts 1,044,448 palette entries: FreeImage asks for 4,177,792 bytes of
    // palette into its 1,024.
    const std::string icon = le(0, 2) + le(1, 2) + le(1, 2) + bytes({1, 1, 0, 0}) + le(1, 2) + le(8, 2) + le(40, 4) +
                             le(22, 4) + le(40, 4) + le(1, 4) + le(2, 4) + le(1, 2) + le(8, 2) + le(0, 4) + le(0, 4) +
                             le(0, 4) + le(0, 4) + le(1044448, 4) + le(0, 4);
    // A PSB whose layer section claims nearly 2 ^ 63 bytes.
    std::string psb = "8BPS" + be(2, 2) + std::string(6, '\0') + be(3, 2) + be(4, 4) + be(4, 4) + be(8, 2) + be(3, 2) +
                      be(0, 4) + be(0, 4) + be(0x7FFFFFFFFFFFFFF0, 8);
    psb.resize(92, '\0');
    const auto text = [](const QByteArray& bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); };
    return {
        {"fill byte before a malformed Exif preview", "cr2", cr2_with_preview(fill_before_exif), true, ""},
        {"tiled RGB TIFF of 2 samples a pixel", "tif", text(damaged_image::tiled_tiff_of_two_samples()), false,
         "cannot be read"},
        {"1-bit TIFF of 32 samples a pixel", "tif", text(damaged_image::one_bit_tiff_of_32_samples()), false,
         "cannot be read"},
        {"CMYK TIFF of 1 KB declaring 2^28 x 16 pixels", "tif", text(damaged_image::tiff_declaring_2_28_by_16()), false,
         "268435456 x 16 pixels"},
        {"TIFF of tiles 2^32 - 1 pixels wide", "tif", text(damaged_image::tiff_of_endless_tiles()), false,
         "needs more memory"},
        {"CR2 of raw slices 0 pixels wide", "cr2", text(damaged_image::cr2_of_zero_slice_width()), false,
         "decoder broke down", 0},
        {"DNG whose black level is its white level", "dng", text(damaged_image::dng_of_equal_black_and_white()), false,
         "could not be read within", 2},
        {"truncated OpenEXR", "exr", text(damaged_image::truncated_exr()), false, "cannot be decoded"},
        {"stray byte before a malformed Exif preview", "cr2", cr2_with_preview(junk_before_exif), true, ""},
        {"icon asking for 4 MB of palette in 62 bytes", "ico", icon, true, ""},
        {"PSB section length near 2 ^ 63", "psb", psb, false, ""},
        {"JPEG of 10 components", "jpg", libjpeg_encode(8192, 16, 10), false, "10 colour components"},
        {"JPEG of 5 components", "jpg", libjpeg_encode(64, 16, 5), false, "5 colour components"},
        {"junk byte before a 20000 x 20000 frame", "jpg", patched_jpeg(jpeg, 20000, 20000, "x"), false,
         "20000 x 20000 pixels"},
        {"arithmetic JPEG of 65500 x 65500", "jpg", patched_jpeg(libjpeg_encode(8, 8, 1, 1, 1, true), 65500, 65500, ""),
         false, "65500 x 65500 pixels", 0},
    };
}

} // namespace

TEST(robustness, damaged_inputs_never_crash_any_reader)
{
    const QString folder = binary_path("robustness");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";
    ASSERT_TRUE(QFile::exists(cr2)) << "missing " << cr2.toStdString()
                                    << ": install the Debian package rawtran-doc (scripts/install-deps.sh --tests)";

    // A decoder that never ends is given up on in seconds, well within the watchdog's limit, not at the backstop
    // that the window's loads get.
    lv::out_of_process_decoder::default_time_limit_ms = 4500;
    std::vector<reader_case> readers = {
        {"cube", "cube", cube_seed, 180, read_cube},
        {"json", "json", json_seed, 300, read_json, false},
        {"lvlut", "lvlut", lvlut_seed(folder), 140, read_lvlut},
        {"packet", "bin", packet_seed(), 300, read_packet, false},
        {"icc", "icc", icc_seed(), 140, read_icc, false},
        {"jpeg", "jpg", encoded_pattern(FIF_JPEG, 24, JPEG_QUALITYGOOD), 140, load_image},
        {"progressive-jpeg", "jpg", encoded_pattern(FIF_JPEG, 24, JPEG_PROGRESSIVE), 80, load_image},
        {"png", "png", encoded_pattern(FIF_PNG, 32, 0), 140, load_image},
        {"tiff", "tif", encoded_pattern(FIF_TIFF, 32, TIFF_DEFLATE), 100, load_image},
        {"bmp", "bmp", encoded_pattern(FIF_BMP, 24, 0), 100, load_image},
        // Debian's FreeImage refuses every RLE8 bitmap (its own as well as other programs'); the damaged copies
        // still drive its run-length decoder.
        {"rle-bmp", "bmp", encoded_pattern(FIF_BMP, 8, BMP_SAVE_RLE), 50, load_image, true, false},
        {"gif", "gif", encoded_pattern(FIF_GIF, 8, 0), 100, load_image},
        {"webp", "webp", encoded_pattern(FIF_WEBP, 24, WEBP_LOSSLESS), 80, load_image},
        {"tga", "tga", encoded_pattern(FIF_TARGA, 32, TARGA_SAVE_RLE), 80, load_image},
        {"pnm", "ppm", encoded_pattern(FIF_PPMRAW, 24, 0), 50, load_image},
        // Formats whose readers run in the decoder process: damage there costs a message.
        {"xpm", "xpm", encoded_pattern(FIF_XPM, 24, 0), 40, load_image},
        {"damaged-xpm", "xpm", damaged_xpm_seed(), 20, load_image, true, false},
        {"asserting-jxr", "jxr", asserting_jpeg_xr_seed(), 20, load_image, true, false},
        {"cr2", "cr2", small_cr2_seed(cr2), 20, load_image},
    };
    // The hostile files join the corpus, a few damaged copies each.
    for (hostile_file& f : hostile_files())
        readers.push_back({f.name, f.suffix, std::move(f.bytes), f.mutants, load_image, true, f.loads});

    watchdog guard;
    const auto previous_abort = std::signal(SIGABRT, on_abort);
    int inputs = 0;
    for (std::size_t r = 0; r < readers.size(); ++r) {
        const reader_case& reader = readers[r];
        ASSERT_FALSE(reader.seed.empty()) << reader.name;
        const std::string& other = readers[(r + 1) % readers.size()].seed;
        const QString path = folder + "/current." + reader.suffix;
        mutator damage(0x5EED0000u + unsigned(r));
        for (int i = 0; i <= reader.mutants; ++i) {
            // Input 0 is the good seed: it must read (as its case says), or the run would test little.
            const mutation m = i == 0 ? mutation{reader.seed, "good seed"} : damage.mutate(reader.seed, other);
            std::snprintf(current_input, sizeof current_input, "%s #%d (%s), kept as %s", reader.name, i,
                          m.description.c_str(), path.toUtf8().constData());
            std::snprintf(current_path, sizeof current_path, "%s", path.toUtf8().constData());
            current_bytes = &m.bytes;
            if (reader.reads_file) {
                ASSERT_TRUE(write_file(path, m.bytes)) << current_input;
            }
            bool read = false;
            {
                quiet_streams quiet;
                guard.start();
                read = reader.read(path, m.bytes);
                guard.finish();
            }
            if (i == 0) {
                EXPECT_EQ(read, reader.seed_reads) << "the good seed: " << current_input;
            }
            current_bytes = nullptr;
            ++inputs;
        }
    }
    std::signal(SIGABRT, previous_abort);
    RecordProperty("inputs", inputs);
    QFile::remove(folder + "/current.cr2");
}

// The camera file's preview goes to FreeImage for its metadata only when its Exif block is sound.
TEST(robustness, camera_file_with_malformed_exif_preview_loads)
{
    const QByteArray jpeg = malformed_exif_jpeg();
    ASSERT_EQ(jpeg.size(), 268);
    const QString folder = binary_path("robustness");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The JPEG as the embedded preview (IFD0's strip) of the camera file.
    const std::string cr2 = cr2_with_preview(jpeg);
    ASSERT_FALSE(cr2.empty());
    ASSERT_TRUE(write_file(folder + "/malformed-exif-preview.cr2", cr2));
    image raw;
    EXPECT_TRUE(raw.load(folder + "/malformed-exif-preview.cr2", true, false, false));
    QFile::remove(folder + "/malformed-exif-preview.cr2");
}

// JPEG files never reach FreeImage's own Exif parser: our JPEG plugin leaves Exif to ExifTool.
TEST(robustness, jpeg_with_malformed_exif_loads_or_fails_cleanly)
{
    const QString folder = binary_path("robustness");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(write_file(folder + "/malformed-exif.jpg", to_string(malformed_exif_jpeg())));
    image loaded;
    loaded.load(folder + "/malformed-exif.jpg", true, false, false);
}

// Each hostile file loads or fails with its reason, within the time limit and without a sanitizer report.
TEST(robustness, hostile_files_load_or_fail_with_their_reason)
{
    const QString folder = binary_path("robustness");
    ASSERT_TRUE(QDir().mkpath(folder));
    watchdog guard;
    const auto previous_abort = std::signal(SIGABRT, on_abort);
    for (const hostile_file& f : hostile_files()) {
        ASSERT_FALSE(f.bytes.empty()) << f.name;
        const QString path = folder + "/hostile." + f.suffix;
        std::snprintf(current_input, sizeof current_input, "%s, kept as %s", f.name, path.toUtf8().constData());
        ASSERT_TRUE(write_file(path, f.bytes)) << f.name;
        image loaded;
        bool read = false;
        {
            quiet_streams quiet;
            guard.start();
            read = loaded.load(path, true, false, false);
            guard.finish();
        }
        EXPECT_EQ(read, f.loads) << f.name;
        EXPECT_NE(loaded.image.load_error().indexOf(QLatin1String(f.error)), -1)
            << f.name << ": " << loaded.image.load_error().toStdString();
        QFile::remove(path);
    }
    std::signal(SIGABRT, previous_abort);
}
