#include "lv/foundation/qstring_ostream.h"
#include "lv/image/exiftool.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/image_unified.h"
#include "lv/image/out_of_process_decoder.h"

#include "child_process_support.h"
#include "damaged_image_files.h"
#include "freeimage_encode.h"
#include "icc_test_support.h"
#include "libjpeg_encode.h"
#include "libtiff_encode.h"
#include "tiff_builder.h"
#include "watchdog.h"

#include "lv/image/decoded_bitmap_frame.h"
#include "lv/image/raw_plugin.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace damaged_image;
using image = lv::image_unified<lv::image_freeimage>;

struct bitmap_unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using bitmap_owner = std::unique_ptr<FIBITMAP, bitmap_unload>;

QByteArray to_bytes(const std::string& text)
{
    return QByteArray(text.data(), int(text.size()));
}

void put16le(QByteArray& out, unsigned value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8 & 0xFF));
}

void put32le(QByteArray& out, std::uint32_t value)
{
    put16le(out, value & 0xFFFF);
    put16le(out, value >> 16);
}

void put_be(QByteArray& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i) & 0xFF));
}

// A colour line whose unknown name is longer than the message buffer FreeImage formats it into on its stack.
QByteArray damaged_xpm()
{
    QByteArray head = "/* XPM */\nstatic char *x[] = {\n\"4 4 316 1\",\n\"! c ";
    const QByteArray tail = "\",\n};\n";
    const int name_bytes = 762 - head.size() - tail.size();
    for (int i = 0; i < name_bytes; ++i)
        head.append(char(0x80 + (i * 37) % 0x80));
    return head + tail;
}

// A JPEG XR container whose image description is a number: libjxr asserts that it is text.
QByteArray asserting_jpeg_xr()
{
    QByteArray out = QByteArray("II\xBC\x01", 4);
    put32le(out, 0x20);
    out.append(QByteArray(8, '\0'));
    out.append(QByteArray::fromHex("24c3dd6f034efe4bb1853d77768dc90c")); // 24-bit BGR
    const std::uint32_t entries[][4] = {{0x010E, 3, 1, 7},  {0xBC01, 1, 16, 0x10}, {0xBC80, 4, 1, 16},
                                        {0xBC81, 4, 1, 16}, {0xBCC0, 4, 1, 110},   {0xBCC1, 4, 1, 0}};
    put16le(out, 6);
    for (const auto& e : entries) {
        put16le(out, e[0]);
        put16le(out, e[1]);
        put32le(out, e[2]);
        put32le(out, e[3]);
    }
    put32le(out, 0);
    return out;
}

// One 256 x 256 entry whose bitmap header declares 1024 x 1024 pixels at 32 bits (4 MB), in 62 bytes.
QByteArray greedy_icon()
{
    QByteArray out;
    for (unsigned v : {0, 1, 1})
        put16le(out, v);
    out.append(QByteArray(4, '\0'));
    put16le(out, 1);
    put16le(out, 32);
    put32le(out, 4u << 20);
    put32le(out, 22);
    put32le(out, 40);
    put32le(out, 1024);
    put32le(out, 2048);
    put16le(out, 1);
    put16le(out, 32);
    out.append(QByteArray(62 - out.size(), '\0'));
    return out;
}

// The header of an 8-bit, three-channel RGB Photoshop file (version 1) or large document (version 2).
QByteArray photoshop_header(int version, unsigned height, unsigned width)
{
    QByteArray out = "8BPS";
    put_be(out, version, 2);
    out.append(QByteArray(6, '\0'));
    put_be(out, 3, 2);
    put_be(out, height, 4);
    put_be(out, width, 4);
    put_be(out, 8, 2);
    put_be(out, 3, 2);
    return out;
}

// A large-document (version 2) Photoshop file whose layer information claims 2^64 - 16 bytes.
QByteArray absurd_psb()
{
    QByteArray out = photoshop_header(2, 16, 16);
    put_be(out, 0, 4);
    put_be(out, 0, 4);
    put_be(out, 0x100, 8);
    put_be(out, 0xFFFFFFFFFFFFFFF0ull, 8);
    out.append(QByteArray(20, '\0'));
    return out;
}

// A 5 x 3 RGB Photoshop file with uncompressed planes and an ICC profile resource, written by hand (FreeImage's
// own writer leaks).
QByteArray photoshop_file(const std::vector<unsigned char>& profile)
{
    QByteArray out = photoshop_header(1, 3, 5);
    put_be(out, 0, 4);
    QByteArray resource = "8BIM";
    put_be(resource, 0x040F, 2);
    put_be(resource, 0, 2);
    put_be(resource, profile.size(), 4);
    resource.append(reinterpret_cast<const char*>(profile.data()), int(profile.size()));
    if (resource.size() % 2)
        resource.append('\0');
    put_be(out, std::uint64_t(resource.size()), 4);
    out.append(resource);
    put_be(out, 0, 4);
    put_be(out, 0, 2);
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 15; ++i)
            out.append(char(channel * 80 + i * 11));
    return out;
}

// A small pattern with distinct colours.
bitmap_owner pattern(unsigned bpp)
{
    bitmap_owner bitmap(FreeImage_Allocate(13, 7, int(bpp)));
    for (unsigned y = 0; y < 7; ++y)
        for (unsigned x = 0; x < 13; ++x) {
            RGBQUAD colour{BYTE(x * 19), BYTE(y * 36), BYTE((x * y * 7) & 0xFF), BYTE(40 + x * 15)};
            FreeImage_SetPixelColor(bitmap.get(), x, y, &colour);
        }
    return bitmap;
}

bitmap_owner decode_here(FREE_IMAGE_FORMAT format, const QByteArray& bytes, int flags = 0)
{
    auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()));
    FIMEMORY* memory = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    bitmap_owner bitmap(FreeImage_LoadFromMemory(format, memory, flags));
    FreeImage_CloseMemory(memory);
    return bitmap;
}

QByteArray qt_icon()
{
    QImage icon(13, 7, QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            icon.setPixel(x, y, qRgba(x * 19, y * 36, (x * y * 7) & 0xFF, 40 + x * 15));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(icon.save(&buffer, "ICO"));
    return bytes;
}

// The children of this process that are still there, zombies included.
QStringList children_of_this_process()
{
    QStringList children;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QString("/proc/self/task/%1/children").arg(task));
        if (file.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(file.readAll()).split(' ', Qt::SkipEmptyParts);
    }
    return children;
}

QString executable_script(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(out_of_process_decoder, damaged_files_cost_a_message_not_the_program)
{
    lv::image_freeimage::init();
    QTemporaryDir dir;
    const char* const unreadable_tiff =
        "The TIFF data cannot be decoded: this kind of TIFF (its samples' number, size or type) cannot be read.";
    struct damaged_case
    {
        const char* file;
        QByteArray bytes;
        int size;
        // Null: the reader may read the file or refuse it; either way the program goes on.
        const char* failure;
    };
    const damaged_case cases[] = {
        {"stack.xpm", damaged_xpm(), 762, "The XPM file is damaged: its decoder broke down on it."},
        {"assert.jxr", asserting_jpeg_xr(), 110, "The JPEG-XR file is damaged: its decoder broke down on it."},
        {"truncated.xbm", "#define t_width 16\n#define t_height 16\nstatic char t_bits[] = {\n0x01, 0x02, 0x03", 0,
         "The XBM data cannot be decoded."},
        {"greedy.ico", greedy_icon(), 62,
         "It declares 1024 x 1024 pixels, but its 62 bytes cannot hold them: the file is truncated or damaged."},
        {"absurd.psb", absurd_psb(), 0, "The PSD data cannot be decoded."},
        {"two-samples.tif", tiled_tiff_of_two_samples(), 0, nullptr},
        // FreeImage would assert that no pixel is that wide: no reader gets such a layout right.
        {"32-samples.tif", one_bit_tiff_of_32_samples(), 0,
         "The TIFF data cannot be decoded: this kind of TIFF (its samples' number, size or type) cannot be read."},
        // Read by the decoder itself, as far as it goes (see tiff_layout_test).
        {"cut-grey-alpha.tif", grey_alpha_tiff_cut_in_its_strips(), 0, nullptr},
        {"2^28x16.tif", tiff_declaring_2_28_by_16(), 1166,
         "It declares 268435456 x 16 pixels, but its 1166 bytes cannot hold them: the file is truncated or damaged."},
        // An allocation refused under the decoder's limit: the words do not call the file damaged.
        {"endless-tiles.tif", tiff_of_endless_tiles(), 0,
         "The TIFF image needs more memory than this machine can give."},
        {"endless-grey-alpha-tiles.tif", grey_alpha_tiff_of_endless_tiles(), 0,
         "The TIFF image needs more memory than this machine can give."},
        // Tiles whose rows FreeImage's reader of tiles cannot copy into its bitmap where they lie: narrower than a
        // byte, or rows ending in bits of no pixel. It wrote past its bitmap's end (or shifted the columns). FreeImage
        // reads no 2-bit samples at all.
        {"1-bit-1-pixel-tiles.tif", narrow_tiled_tiff(1, 1, 1), 0, unreadable_tiff},
        {"1-bit-3-pixel-tiles.tif", narrow_tiled_tiff(1, 1, 3), 0, unreadable_tiff},
        {"1-bit-9-pixel-tiles.tif", narrow_tiled_tiff(1, 1, 9), 0, unreadable_tiff},
        {"4-bit-1-pixel-tiles.tif", narrow_tiled_tiff(4, 1, 1), 0, unreadable_tiff},
        {"4-bit-3-pixel-tiles.tif", narrow_tiled_tiff(4, 1, 3), 0, unreadable_tiff},
        {"4-bit-9-pixel-tiles.tif", narrow_tiled_tiff(4, 1, 9), 0, unreadable_tiff},
        {"4-samples-of-1-bit-1-pixel-tiles.tif", narrow_tiled_tiff(1, 4, 1), 0, unreadable_tiff},
        {"2-bit-1-pixel-tiles.tif", narrow_tiled_tiff(2, 1, 1), 0, nullptr},
        {"2-bit-3-pixel-tiles.tif", narrow_tiled_tiff(2, 1, 3), 0, nullptr},
        {"zero-slice.cr2", cr2_of_zero_slice_width(), 0, "The RAW file is damaged: its decoder broke down on it."},
        {"truncated.exr", truncated_exr(), 0, nullptr},
    };
    for (const damaged_case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.file;
        if (c.size) {
            ASSERT_EQ(c.bytes.size(), c.size) << c.file;
        }
        const QString path = dir.filePath(c.file);
        write_file(path, c.bytes);
        image loaded;
        testing::internal::CaptureStderr();
        const bool read = loaded.load(path, true, false, false);
        testing::internal::GetCapturedStderr();
        if (c.failure) {
            EXPECT_FALSE(read) << c.file;
            EXPECT_EQ(loaded.image.load_error(), c.failure) << c.file;
        } else {
            EXPECT_EQ(read, loaded.image.load_error().isEmpty()) << c.file << ": " << loaded.image.load_error();
        }
        EXPECT_TRUE(children_of_this_process().isEmpty()) << c.file;

        // The same bytes from memory.
        lv::image_freeimage from_data;
        testing::internal::CaptureStderr();
        from_data.loadFromData(c.bytes, {});
        testing::internal::GetCapturedStderr();
        if (c.failure) {
            EXPECT_FALSE(from_data) << c.file;
            EXPECT_FALSE(from_data.load_error().isEmpty()) << c.file;
        }
    }
}

// FreeImage's decode in this process as the loader made it before every reader moved to the decoder process:
// rows turned top-down, then brought to 32 bits or 16-bit RGBA.
bitmap_owner decode_in_this_process(FREE_IMAGE_FORMAT format, const QByteArray& bytes, int flags,
                                    std::vector<unsigned char>& profile)
{
    bitmap_owner decoded = decode_here(format, bytes, flags);
    if (!decoded)
        return nullptr;
    if (const FIICCPROFILE* record = FreeImage_GetICCProfile(decoded.get()); record->size > 0) {
        const auto* data = static_cast<const unsigned char*>(record->data);
        profile.assign(data, data + record->size);
    }
    FreeImage_FlipVertical(decoded.get());
    FIBITMAP* d = decoded.get();
    const unsigned width = FreeImage_GetWidth(d), height = FreeImage_GetHeight(d);
    switch (FreeImage_GetImageType(d)) {
    case FIT_BITMAP:
        return FreeImage_GetBPP(d) == 32 ? std::move(decoded) : bitmap_owner(FreeImage_ConvertTo32Bits(d));
    case FIT_UINT16:
    case FIT_UINT32:
    case FIT_FLOAT:
    case FIT_DOUBLE: {
        const bitmap_owner standard(FreeImage_ConvertToStandardType(d, TRUE));
        return bitmap_owner(FreeImage_ConvertTo32Bits(standard.get()));
    }
    case FIT_RGB16:
        return bitmap_owner(FreeImage_ConvertToRGBA16(d));
    case FIT_RGBF: {
        bitmap_owner wide(FreeImage_AllocateT(FIT_RGBA16, int(width), int(height), 64));
        const auto word = [](float v) {
            return !(v > 0.0f) ? WORD(0) : v * 65535.0f >= 65535.0f ? WORD(65535) : WORD(v * 65535.0f);
        };
        for (unsigned y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(d, int(y)));
            auto* to = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(wide.get(), int(y)));
            for (unsigned x = 0; x < width; ++x)
                to[x] = FIRGBA16{word(from[x].red), word(from[x].green), word(from[x].blue), 65535};
        }
        return wide;
    }
    default:
        return decoded;
    }
}

TEST(out_of_process_decoder, decodes_as_freeimage_does_in_the_program)
{
    lv::image_freeimage::init();
    bitmap_owner rgb = pattern(24), rgba = pattern(32), palette(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT));
    bitmap_owner grey(FreeImage_ConvertToGreyscale(rgb.get()));
    bitmap_owner rgb16(FreeImage_ConvertToRGB16(rgb.get()));
    for (unsigned y = 0; y < 7; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(rgb16.get(), int(y)));
        for (unsigned x = 0; x < 13; ++x)
            row[x].green = WORD(row[x].green + x * 7 + y); // low bits that an 8-bit path would lose
    }
    bitmap_owner rgbf(FreeImage_ConvertToRGBF(rgb.get()));
    const std::vector<unsigned char> profile = srgb_profile_bytes();
    FreeImage_CreateICCProfile(rgb16.get(), const_cast<unsigned char*>(profile.data()), long(profile.size()));
    QFile camera_file(canon_cr2);
    ASSERT_TRUE(camera_file.open(QIODevice::ReadOnly)) << "missing " << canon_cr2.toStdString();
    struct good_case
    {
        const char* name;
        FREE_IMAGE_FORMAT format;
        QByteArray bytes;
        int flags = 0;
    };
    const good_case cases[] = {
        {"XPM (palette)", FIF_XPM, to_bytes(freeimage_encode(rgb.get(), FIF_XPM, 0))},
        {"ICO", FIF_ICO, qt_icon()},
        {"TGA", FIF_TARGA, to_bytes(freeimage_encode(rgba.get(), FIF_TARGA, TARGA_SAVE_RLE))},
        {"PSD", FIF_PSD, photoshop_file(profile)},
        {"PGM", FIF_PGMRAW, to_bytes(freeimage_encode(grey.get(), FIF_PGMRAW, 0))},
        {"TIFF 16-bit RGB with profile", FIF_TIFF, to_bytes(freeimage_encode(rgb16.get(), FIF_TIFF, TIFF_NONE))},
        {"TIFF 8-bit RGBA", FIF_TIFF, to_bytes(freeimage_encode(rgba.get(), FIF_TIFF, TIFF_DEFLATE))},
        {"PNG 24-bit", FIF_PNG, to_bytes(freeimage_encode(rgb.get(), FIF_PNG, 0))},
        {"PNG 8-bit palette", FIF_PNG, to_bytes(freeimage_encode(palette.get(), FIF_PNG, 0))},
        {"BMP 24-bit", FIF_BMP, to_bytes(freeimage_encode(rgb.get(), FIF_BMP, 0))},
        {"GIF", FIF_GIF, to_bytes(freeimage_encode(palette.get(), FIF_GIF, 0))},
        {"WebP lossless", FIF_WEBP, to_bytes(freeimage_encode(rgb.get(), FIF_WEBP, WEBP_LOSSLESS))},
        {"OpenEXR float", FIF_EXR, to_bytes(freeimage_encode(rgbf.get(), FIF_EXR, EXR_NONE))},
        {"Canon CR2", FREE_IMAGE_FORMAT(lv::raw_plugin::format()), camera_file.readAll(), lv::raw_plugin::loader_flags},
    };
    const lv::out_of_process_decoder decoder;
    for (const good_case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result there = decoder.decode_data(c.bytes, c.name);
        testing::internal::GetCapturedStderr();
        std::vector<unsigned char> here_profile;
        const bitmap_owner here = decode_in_this_process(c.format, c.bytes, c.flags, here_profile);
        ASSERT_TRUE(there.bitmap) << c.name << ": " << there.failure;
        ASSERT_TRUE(here) << c.name;
        EXPECT_TRUE(there.failure.isEmpty()) << c.name;
        EXPECT_TRUE(there.damage.isEmpty()) << c.name;
        FIBITMAP* a = there.bitmap.get();
        EXPECT_EQ(FreeImage_GetImageType(a), FreeImage_GetImageType(here.get())) << c.name;
        EXPECT_EQ(FreeImage_GetBPP(a), FreeImage_GetBPP(here.get())) << c.name;
        const unsigned width = FreeImage_GetWidth(here.get()), height = FreeImage_GetHeight(here.get());
        ASSERT_EQ(FreeImage_GetWidth(a), width) << c.name;
        ASSERT_EQ(FreeImage_GetHeight(a), height) << c.name;
        for (unsigned y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(here.get(), int(y)),
                                  FreeImage_GetLine(here.get())),
                      0)
                << c.name << ", row " << y;
        const FIICCPROFILE* there_profile = FreeImage_GetICCProfile(a);
        const auto* there_data = static_cast<const unsigned char*>(there_profile->data);
        EXPECT_EQ(std::vector<unsigned char>(there_data, there_data + there_profile->size), here_profile) << c.name;
    }
    // The Photoshop file's profile comes through the answer.
    const lv::out_of_process_decoder::result psd = decoder.decode_data(cases[3].bytes, "psd");
    ASSERT_TRUE(psd.bitmap);
    EXPECT_EQ(psd.format, "PSD");
    ASSERT_EQ(FreeImage_GetICCProfile(psd.bitmap.get())->size, long(profile.size()));
    EXPECT_EQ(std::memcmp(FreeImage_GetICCProfile(psd.bitmap.get())->data, profile.data(), profile.size()), 0);
}

TEST(out_of_process_decoder, a_good_file_loads_through_the_loader)
{
    QTemporaryDir dir;
    bitmap_owner rgba = pattern(32);
    const QString path = dir.filePath("pattern.tga");
    write_file(path, to_bytes(freeimage_encode(rgba.get(), FIF_TARGA, 0)));
    image loaded;
    ASSERT_TRUE(loaded.load(path, true, false, false)) << loaded.image.load_error();
    ASSERT_EQ(loaded.width(), 13);
    ASSERT_EQ(loaded.height(), 7);
    // Top-down rows: the loader's row 0 is FreeImage's scan line 6.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            RGBQUAD expected;
            FreeImage_GetPixelColor(rgba.get(), unsigned(x), unsigned(6 - y), &expected);
            const unsigned char* pixel = loaded.image.data_row(y) + 4 * x;
            EXPECT_EQ(pixel[FI_RGBA_RED], expected.rgbRed) << x << ", " << y;
            EXPECT_EQ(pixel[FI_RGBA_GREEN], expected.rgbGreen) << x << ", " << y;
            EXPECT_EQ(pixel[FI_RGBA_BLUE], expected.rgbBlue) << x << ", " << y;
            EXPECT_EQ(pixel[FI_RGBA_ALPHA], expected.rgbReserved) << x << ", " << y;
        }
}

TEST(out_of_process_decoder, each_way_a_decoder_ends_has_its_own_words)
{
    QTemporaryDir dir;
    const auto script = [&](const char* name, const char* text) { return executable_script(dir, name, text); };
    const QByteArray xpm = to_bytes(freeimage_encode(pattern(24).get(), FIF_XPM, 0));
    const QString damaged = "The XPM file is damaged: its decoder broke down on it.";
    const QString out_of_memory = "The XPM image needs more memory than this machine can give.";
    struct decoder_case
    {
        QString program;
        int time_limit_ms;
        QString failure;
        // 0: the decoder's own processor limit.
        std::uint64_t cpu_seconds = 0;
    };
    const decoder_case cases[] = {
        {dir.filePath("missing"), 0, "The image cannot be opened: its decoder is missing."},
        // Its time runs out: the file is not called damaged.
        {script("slow", "#!/bin/sh\necho format XPM\nexec sleep 60\n"), 5000,
         "The XPM file could not be read within 5 seconds."},
        {script("hangs", "#!/bin/sh\nexec sleep 60\n"), 2500, "The image file could not be read within 2.5 seconds."},
        // Output without end: nothing of it is kept, and the time limit ends it.
        {script("floods", "#!/bin/sh\necho format XPM\nexec cat /dev/zero\n"), 5000,
         "The XPM file could not be read within 5 seconds."},
        {script("processor-time", "#!/bin/sh\necho format XPM\nkill -XCPU $$\n"), 0,
         "The XPM file could not be read within the processor time it was given."},
        // Its processor time runs out: the kernel's own end, not the out-of-memory killer's.
        {script("spins", "#!/bin/sh\necho format XPM\nwhile :; do :; done\n"), 0,
         "The XPM file could not be read within the processor time it was given.", 1},
        // A SIGKILL the program did not send: the kernel's out-of-memory killer, even halfway through the answer.
        {script("oom-killed", "#!/bin/sh\necho format XPM\nkill -KILL $$\n"), 0, out_of_memory},
        {script("oom-killed-answering", "#!/bin/sh\necho format XPM\nhead -c 5000 /dev/zero >&3\nkill -KILL $$\n"), 0,
         out_of_memory},
        // An allocation refused under the decoder's address-space limit.
        {script("allocation-refused", "#!/bin/sh\necho format XPM\necho failure Not enough memory.\nexit 6\n"), 0,
         out_of_memory},
        // Crashes and the decoder's own complaints.
        {script("crashes", "#!/bin/sh\necho format XPM\nkill -SEGV $$\n"), 0, damaged},
        {script("aborts", "#!/bin/sh\necho format XPM\nkill -ABRT $$\n"), 0, damaged},
        {script("sanitizer", "#!/bin/sh\necho format XPM\nexit 66\n"), 0, damaged},
        {script("refuses", "#!/bin/sh\necho format XPM\nexit 3\n"), 0, "The XPM data cannot be decoded."},
        {script("says-why", "#!/bin/sh\necho failure The strip is cut short.\nexit 3\n"), 0, "The strip is cut short."},
        {script("echo", "#!/bin/sh\nexec cat\n"), 0,
         "The image data cannot be decoded: the answer is not a bitmap frame."},
        // An answer whose file grows under the program is refused: the program seals it first.
        {script("answers-nothing", "#!/bin/sh\necho format XPM\n"), 0,
         "The XPM data cannot be decoded: the answer is not a bitmap frame."},
        // The decoder is the first process the kernel ends when memory runs out.
        {script("oom-score", "#!/bin/sh\necho failure $(cat /proc/self/oom_score_adj)\nexit 3\n"), 0, "1000"},
        // It sees the encoded file, its two pipes and the answer, nothing of the program's (ls's own listing is the
        // fifth).
        {script("descriptors", "#!/bin/sh\necho failure $(ls /proc/self/fd)\nexit 3\n"), 0, "0 1 2 3 4"},
        // A file size limit below the answer's (the user's, a quota's) fails the answer's write, which says so.
        {executable_script(dir, "file-size-limit",
                           "#!/bin/sh\nulimit -f 1\nexec '" + QFile::encodeName(binary_path("tonequill-decode")) +
                               "' \"$@\"\n"),
         0, "The decoded image cannot be handed over: the frame cannot be made: File too large."},
    };
    for (const decoder_case& c : cases) {
        lv::out_of_process_decoder decoder;
        decoder.program = c.program;
        decoder.time_limit_ms = c.time_limit_ms;
        decoder.cpu_seconds = c.cpu_seconds;
        // Far above the limits: a fault that ignores them fails here instead of hanging (a flood blocks for ever).
        const watchdog dog(c.program.toStdString(), watchdog::kill_children, std::chrono::seconds(120));
        // A descriptor of the program's own that the decoder must not see.
        const int own = ::open("/dev/null", O_RDONLY);
        testing::internal::CaptureStderr();
        QElapsedTimer clock;
        clock.start();
        const lv::out_of_process_decoder::result result = decoder.decode_data(xpm, "pattern.xpm");
        const qint64 elapsed = clock.elapsed();
        testing::internal::GetCapturedStderr();
        ::close(own);
        EXPECT_FALSE(result.bitmap) << c.program;
        EXPECT_EQ(result.failure, c.failure) << c.program;
        // The decoders that would sleep a minute are ended at their limit, not waited for.
        EXPECT_LT(elapsed, 40000) << c.program;
        // Every way out reaps the decoder: no child, no zombie stays behind.
        EXPECT_TRUE(children_of_this_process().isEmpty()) << c.program;
    }

    // LibRaw's endless denoise on a DNG whose black level is its white level.
    const watchdog dog("the endless denoise", watchdog::kill_children, std::chrono::seconds(120));
    lv::out_of_process_decoder decoder;
    // Long enough for a sanitizer build of the decoder to start and say its format on a busy machine.
    decoder.time_limit_ms = 20000;
    testing::internal::CaptureStderr();
    const lv::out_of_process_decoder::result endless = decoder.decode_data(dng_of_equal_black_and_white(), "bw.dng");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(endless.bitmap);
    EXPECT_EQ(endless.failure, "The RAW file could not be read within 20 seconds.");
    EXPECT_TRUE(children_of_this_process().isEmpty());
}

// A raw developer's uncompressed TIFF, its directory first and one row per strip, cut short as an interrupted copy
// leaves it: libtiff says something for every strip it misses, far more than a pipe holds, and the decoder is still
// answered when it ends, with the damage it found.
TEST(out_of_process_decoder, a_decoder_that_says_much_is_answered_when_it_ends)
{
    constexpr int width = 2000, height = 2000, row_bytes = width * 3;
    std::vector<std::int64_t> offsets, counts;
    for (int y = 0; y < height; ++y) {
        offsets.push_back(0xDA7A + std::int64_t(y) * row_bytes);
        counts.push_back(row_bytes);
    }
    const std::string data(std::size_t(1) << 20, '\x60');
    const QByteArray file = to_bytes(tiff_file({{256, tiff_entry::long_, {width}},
                                                {257, tiff_entry::long_, {height}},
                                                {258, tiff_entry::short_, {8, 8, 8}},
                                                {259, tiff_entry::short_, {1}},
                                                {262, tiff_entry::short_, {2}},
                                                {273, tiff_entry::long_, offsets},
                                                {277, tiff_entry::short_, {3}},
                                                {278, tiff_entry::long_, {1}},
                                                {279, tiff_entry::long_, counts},
                                                {284, tiff_entry::short_, {1}}},
                                               data));
    const watchdog dog("the cut TIFF", watchdog::kill_children, std::chrono::seconds(600));
    lv::out_of_process_decoder decoder;
    testing::internal::CaptureStderr();
    const lv::out_of_process_decoder::result result = decoder.decode_data(file, "cut.tif");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.failure.isEmpty()) << result.failure;
    EXPECT_FALSE(result.damage.isEmpty());
    ASSERT_TRUE(result.bitmap);
    EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), unsigned(width));
    // Only the first of the messages is shown, and it says that more followed.
    EXPECT_LT(said.size(), std::size_t(8192));
    EXPECT_NE(said.find("...\n"), std::string::npos) << said;
}

namespace {

// The offsets and byte counts of the strips (or tiles) of a TIFF file's first directory, or of its first
// sub-directory.
struct tiff_pieces
{
    std::vector<std::uint64_t> offsets, counts;
};

tiff_pieces pieces_of(const QString& path, bool sub_directory = false)
{
    tiff_pieces pieces;
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "r");
    if (!tiff)
        return pieces;
    std::uint16_t sub_directories = 0;
    std::uint64_t* sub_offsets = nullptr;
    if (sub_directory && !(TIFFGetField(tiff, TIFFTAG_SUBIFD, &sub_directories, &sub_offsets) && sub_directories > 0 &&
                           TIFFSetSubDirectory(tiff, sub_offsets[0]))) {
        TIFFClose(tiff);
        return pieces;
    }
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t *offsets = nullptr, *counts = nullptr;
    if (TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) &&
        TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets && counts) {
        pieces.offsets.assign(offsets, offsets + count);
        pieces.counts.assign(counts, counts + count);
    }
    TIFFClose(tiff);
    return pieces;
}

// Where the coded data of the JPEG stream of a strip or tile (bytes from start) begins: after its scan's header; 0
// when it has none.
int jpeg_coded_data(const QByteArray& file, int start, int bytes)
{
    for (int at = start; at + 4 <= start + bytes; ++at)
        if (std::uint8_t(file[at]) == 0xFF && std::uint8_t(file[at + 1]) == 0xDA)
            return at + 2 + (std::uint8_t(file[at + 2]) << 8 | std::uint8_t(file[at + 3]));
    return 0;
}

// An old-style JPEG TIFF (compression 6), as scanners and cameras wrote them before JPEG in TIFF was redone: one strip
// that is a whole JPEG file of YCbCr samples, subsampled 2 x 2, which its JPEGInterchangeFormat tag points to too.
QByteArray old_style_jpeg_tiff(int width, int height)
{
    const std::string jpeg = libjpeg_encode(width, height, 3, 2, 2);
    const auto bytes = std::int64_t(jpeg.size());
    return to_bytes(tiff_file({{256, tiff_entry::long_, {width}},
                               {257, tiff_entry::long_, {height}},
                               {258, tiff_entry::short_, {8, 8, 8}},
                               {259, tiff_entry::short_, {6}},
                               {262, tiff_entry::short_, {6}},
                               {273, tiff_entry::long_, {0xDA7A}},
                               {277, tiff_entry::short_, {3}},
                               {278, tiff_entry::long_, {height}},
                               {279, tiff_entry::long_, {bytes}},
                               {513, tiff_entry::long_, {0xDA7A}},
                               {514, tiff_entry::long_, {bytes}},
                               {530, tiff_entry::short_, {2, 2}}},
                              jpeg));
}

// Whether row y of a decoded bitmap (whose rows are top-down) is black.
bool row_is_black(FIBITMAP* bitmap, unsigned y)
{
    const unsigned width = FreeImage_GetWidth(bitmap);
    const BYTE* row = FreeImage_GetScanLine(bitmap, int(y));
    for (unsigned x = 0; x < width; ++x) {
        if (FreeImage_GetImageType(bitmap) == FIT_RGBA16) {
            const FIRGBA16& pixel = reinterpret_cast<const FIRGBA16*>(row)[x];
            if (pixel.red || pixel.green || pixel.blue)
                return false;
        } else if (row[4 * x + FI_RGBA_RED] || row[4 * x + FI_RGBA_GREEN] || row[4 * x + FI_RGBA_BLUE]) {
            return false;
        }
    }
    return true;
}

} // namespace

// A TIFF whose pixels libtiff cannot decode whole is read as far as it goes and called damaged, whatever its coding
// and whatever words libtiff finds for it; its sound original is not. The damage is in the middle strip or tile:
// junk over its middle third; for PackBits, which has no check of its own, zeros from its middle on, whose coded
// bytes end before the strip does (junk that codes too many is dropped with a warning only); for JPEG, noise over
// its middle third that holds no marker, which libjpeg decodes past with a warning only, filling in grey; or the file
// cut in it, the directory first as cameras and many raw developers write it, where what could not be read is
// black (grey in an old-style JPEG TIFF, whose libjpeg warns only). FreeImage gave up a tiled picture for one damaged
// tile, and showed the previous strip's rows for a strip libtiff could not read; libtiff called the row before a
// strip's first "scanline 4294967295" and a tile's "row 4294967295, col 4294967295".
TEST(out_of_process_decoder, tiff_pixels_libtiff_cannot_decode_are_damage_and_sound_ones_are_not)
{
    QTemporaryDir dir;
    enum class harm
    {
        junk,
        zeros_to_the_end,
        noise,
        cut,
    };
    const auto layout = [](int bits, std::uint16_t compression, int rows_per_strip) {
        libtiff_layout l;
        l.bits = bits;
        l.compression = compression;
        l.rows_per_strip = rows_per_strip;
        return l;
    };
    struct damaged_case
    {
        libtiff_layout layout;
        harm how;
        // In place of the layout's file: old_style_jpeg_tiff's.
        bool old_style_jpeg = false;
    };
    std::vector<damaged_case> cases = {
        {layout(8, COMPRESSION_ADOBE_DEFLATE, 16), harm::junk},
        {layout(8, COMPRESSION_ADOBE_DEFLATE, 4), harm::junk},
        {layout(8, COMPRESSION_LZW, 16), harm::junk},
        {layout(16, COMPRESSION_LZW, 4), harm::junk},
        {layout(8, COMPRESSION_PACKBITS, 16), harm::zeros_to_the_end},
        {layout(16, COMPRESSION_PACKBITS, 4), harm::zeros_to_the_end},
        {layout(8, COMPRESSION_LZW, 4), harm::cut},
    };
    // A raw developer's 16-bit export: Deflate with a predictor, big-endian, one strip.
    libtiff_layout export_layout = layout(16, COMPRESSION_ADOBE_DEFLATE, 16);
    export_layout.predictor = PREDICTOR_HORIZONTAL;
    export_layout.big_endian = true;
    cases.push_back({export_layout, harm::junk});
    libtiff_layout tiled = layout(8, COMPRESSION_LZW, 0);
    tiled.tile = 16;
    cases.push_back({tiled, harm::junk});
    tiled.compression = COMPRESSION_NONE;
    cases.push_back({tiled, harm::cut});
    // One tile: libtiff names the row and column it was at before any tile's as -1.
    tiled.tile = 32;
    cases.push_back({tiled, harm::cut});
    libtiff_layout big = layout(16, COMPRESSION_ADOBE_DEFLATE, 16);
    big.big_tiff = true;
    cases.push_back({big, harm::cut});
    big.tile = 16;
    big.compression = COMPRESSION_LZW;
    cases.push_back({big, harm::cut});
    // Tiled layouts FreeImage reads by strips alone: grey and alpha (as vips writes it; also each in a plane of its
    // own), half floats (as ImageMagick writes them).
    libtiff_layout grey_alpha = layout(8, COMPRESSION_NONE, 0);
    grey_alpha.grey = true;
    grey_alpha.extra_samples = 1;
    grey_alpha.tile = 16;
    cases.push_back({grey_alpha, harm::cut});
    grey_alpha.compression = COMPRESSION_LZW;
    grey_alpha.separate_planes = true;
    cases.push_back({grey_alpha, harm::junk});
    libtiff_layout half_floats = layout(16, COMPRESSION_ADOBE_DEFLATE, 0);
    half_floats.floats = true;
    half_floats.tile = 16;
    cases.push_back({half_floats, harm::junk});
    half_floats.compression = COMPRESSION_NONE;
    cases.push_back({half_floats, harm::cut});
    // JPEG as libtiff writes it (RGB) and as vips and ImageMagick do (YCbCr, which FreeImage reads as RGBA).
    for (const bool ycbcr : {false, true})
        for (const int tile : {0, 32}) {
            libtiff_layout jpeg = layout(8, COMPRESSION_JPEG, ycbcr ? 16 : 8);
            jpeg.ycbcr = ycbcr;
            jpeg.tile = tile;
            cases.push_back({jpeg, harm::noise});
        }
    cases.push_back({{}, harm::cut, true});

    const lv::out_of_process_decoder decoder;
    for (damaged_case& c : cases) {
        // libjpeg may decode noise in the coded data of a few blocks as if it were sound: a larger picture for JPEG.
        const bool jpeg = c.how == harm::noise || c.old_style_jpeg;
        const int width = jpeg ? 128 : 24, height = jpeg ? 64 : 16;
        c.layout.directory_first = c.how == harm::cut;
        const std::string name =
            (c.old_style_jpeg ? "old-style JPEG" : c.layout.name()) + (c.how == harm::junk    ? ", junk"
                                                                       : c.how == harm::noise ? ", noise"
                                                                       : c.how == harm::cut   ? ", cut"
                                                                                              : ", zeros");
        const QString path = dir.filePath("sound.tif");
        if (c.old_style_jpeg)
            write_file(path, old_style_jpeg_tiff(width, height));
        else
            ASSERT_TRUE(libtiff_encode(path, width, height, c.layout, {})) << name;
        const QByteArray sound = read_file(path);
        const tiff_pieces pieces = pieces_of(path);
        ASSERT_FALSE(pieces.offsets.empty()) << name;
        const std::size_t middle = pieces.offsets.size() / 2;
        const int start = int(pieces.offsets[middle]), bytes = int(pieces.counts[middle]);
        ASSERT_LE(start + bytes, sound.size()) << name;
        QByteArray damaged = sound;
        if (c.how == harm::junk) {
            std::uint32_t seed = 12345;
            for (int at = start + bytes / 3; at < start + 2 * bytes / 3; ++at) {
                seed = seed * 1103515245u + 12345u;
                damaged[at] = char(seed >> 16);
            }
        } else if (c.how == harm::noise) {
            const int coded = jpeg_coded_data(sound, start, bytes);
            ASSERT_GT(coded, start) << name;
            const int coded_bytes = start + bytes - 2 - coded;
            std::uint32_t seed = 12345;
            for (int at = coded + coded_bytes / 3; at < coded + 2 * coded_bytes / 3; ++at) {
                seed = seed * 1103515245u + 12345u;
                damaged[at] = char((seed >> 16 & 0xFF) == 0xFF ? 0x7F : seed >> 16);
            }
        } else if (c.how == harm::zeros_to_the_end) {
            std::fill(damaged.begin() + start + bytes / 2, damaged.begin() + start + bytes, '\0');
        } else {
            damaged.truncate(start + bytes / 2);
        }

        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result whole = decoder.decode_data(sound, "sound.tif");
        const lv::out_of_process_decoder::result read = decoder.decode_data(damaged, "damaged.tif");
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(whole.bitmap) << name << ": " << whole.failure;
        EXPECT_TRUE(whole.damage.isEmpty()) << name << ": " << whole.damage;
        EXPECT_TRUE(read.bitmap) << name << ": " << read.failure;
        if (!read.bitmap)
            continue;
        EXPECT_EQ(FreeImage_GetWidth(read.bitmap.get()), unsigned(width)) << name;
        EXPECT_EQ(FreeImage_GetHeight(read.bitmap.get()), unsigned(height)) << name;
        EXPECT_FALSE(read.damage.isEmpty()) << name;
        EXPECT_FALSE(read.damage.contains("4294967295")) << name << ": " << read.damage;
        // libjpeg fills in grey where its data ends.
        if (c.how == harm::cut && !c.layout.tile && !c.old_style_jpeg) {
            EXPECT_TRUE(row_is_black(read.bitmap.get(), height - 1)) << name;
        }
    }
}

// A thumbnail in a sub-directory of the picture's, as vips writes one, is read by FreeImage after the picture: its
// damage is none of the picture's, which is read whole and without a note. FreeImage's words for a damaged tiled
// thumbnail ("Corrupted tiled TIFF file") called the picture damaged; libjpeg's warnings about a JPEG thumbnail are
// not the picture's either.
TEST(out_of_process_decoder, a_damaged_thumbnail_is_no_damage_of_the_picture)
{
    QTemporaryDir dir;
    libtiff_layout lzw;
    lzw.compression = COMPRESSION_LZW;
    lzw.thumbnail = 16;
    libtiff_layout jpeg = lzw;
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.ycbcr = true;
    jpeg.rows_per_strip = 16;
    const lv::out_of_process_decoder decoder;
    for (const libtiff_layout& layout : {lzw, jpeg}) {
        const std::string name = layout.name();
        const QString path = dir.filePath("sound.tif");
        ASSERT_TRUE(libtiff_encode(path, 24, 16, layout, {})) << name;
        const QByteArray sound = read_file(path);
        const tiff_pieces thumbnail = pieces_of(path, true);
        ASSERT_EQ(thumbnail.offsets.size(), 1u) << name;
        // Junk over the tile's middle third, with no marker for libjpeg to stop at.
        QByteArray damaged = sound;
        std::uint32_t seed = 12345;
        for (std::uint64_t at = thumbnail.offsets[0] + thumbnail.counts[0] / 3;
             at < thumbnail.offsets[0] + 2 * thumbnail.counts[0] / 3; ++at) {
            seed = seed * 1103515245u + 12345u;
            damaged[int(at)] = char((seed >> 16 & 0xFF) == 0xFF ? 0x7F : seed >> 16);
        }

        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result whole = decoder.decode_data(sound, "sound.tif");
        const lv::out_of_process_decoder::result read = decoder.decode_data(damaged, "damaged.tif");
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(whole.bitmap) << name << ": " << whole.failure;
        ASSERT_TRUE(read.bitmap) << name << ": " << read.failure;
        EXPECT_TRUE(read.damage.isEmpty()) << name << ": " << read.damage;
        ASSERT_EQ(FreeImage_GetHeight(read.bitmap.get()), 16u) << name;
        ASSERT_EQ(FreeImage_GetLine(read.bitmap.get()), FreeImage_GetLine(whole.bitmap.get())) << name;
        for (unsigned y = 0; y < 16; ++y)
            EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(read.bitmap.get(), int(y)),
                                  FreeImage_GetScanLine(whole.bitmap.get(), int(y)),
                                  FreeImage_GetLine(whole.bitmap.get())),
                      0)
                << name << ", row " << y;
    }
}

// A TIFF of samples FreeImage holds no bitmap for (it has none of integers wider than 16 bits but for one sample a
// pixel, nor of signed 16-bit RGB) cannot be read, however small: FreeImage's words are those of memory running out.
TEST(out_of_process_decoder, tiffs_of_samples_freeimage_holds_no_bitmap_for_cannot_be_read)
{
    QTemporaryDir dir;
    struct samples_case
    {
        int samples, bits;
        std::uint16_t format;
    };
    const samples_case cases[] = {
        {3, 32, SAMPLEFORMAT_UINT},
        {4, 32, SAMPLEFORMAT_UINT},
        {3, 32, SAMPLEFORMAT_INT},
        {3, 16, SAMPLEFORMAT_INT},
    };
    const lv::out_of_process_decoder decoder;
    for (const samples_case& c : cases) {
        const std::string name = std::to_string(c.samples) + " samples of " + std::to_string(c.bits) +
                                 " bits, format " + std::to_string(c.format);
        const QString path = dir.filePath("samples.tif");
        TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "w");
        ASSERT_TRUE(tiff) << name;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, c.samples);
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, c.format);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
        if (c.samples == 4) {
            const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        }
        std::vector<unsigned char> row(std::size_t(4 * c.samples * c.bits / 8), 0x40);
        const bool written =
            TIFFWriteScanline(tiff, row.data(), 0, 0) == 1 && TIFFWriteScanline(tiff, row.data(), 1, 0) == 1;
        TIFFClose(tiff);
        ASSERT_TRUE(written) << name;

        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result read = decoder.decode_data(read_file(path), "samples.tif");
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(read.bitmap) << name;
        EXPECT_EQ(read.failure,
                  "The TIFF data cannot be decoded: this kind of TIFF (its samples' number, size or type) "
                  "cannot be read.")
            << name;
    }
}

namespace {

// Runs one of the tools the tests make files with (vips, ImageMagick's convert): what went wrong, empty when it ran
// through.
std::string run_tool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit)
        return program.toStdString() + " did not run: " + tool.errorString().toStdString();
    if (tool.exitCode() != 0)
        return program.toStdString() + " failed: " + tool.readAll().toStdString();
    return {};
}

// What libtiff reads of a TIFF file: its first directory's samples and whether it is tiled, and how many
// directories the file has.
struct tiff_samples
{
    bool tiled = false;
    std::uint16_t bits = 0, samples = 0, format = SAMPLEFORMAT_UINT;
    int directories = 0;
};

tiff_samples samples_of(const QString& path)
{
    tiff_samples read;
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.toUtf8().constData(), "r"), TIFFClose);
    if (!tiff)
        return read;
    read.tiled = TIFFIsTiled(tiff.get());
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &read.bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &read.samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &read.format);
    read.directories = TIFFNumberOfDirectories(tiff.get());
    return read;
}

// Whether two decoded bitmaps are alike: type, depth, size and every row.
testing::AssertionResult same_bitmaps(FIBITMAP* a, FIBITMAP* b)
{
    if (FreeImage_GetImageType(a) != FreeImage_GetImageType(b) || FreeImage_GetBPP(a) != FreeImage_GetBPP(b) ||
        FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b))
        return testing::AssertionFailure()
               << "type " << FreeImage_GetImageType(a) << " and " << FreeImage_GetImageType(b) << ", "
               << FreeImage_GetBPP(a) << " and " << FreeImage_GetBPP(b) << " bits, " << FreeImage_GetWidth(a) << " x "
               << FreeImage_GetHeight(a) << " and " << FreeImage_GetWidth(b) << " x " << FreeImage_GetHeight(b);
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetLine(a)))
            return testing::AssertionFailure() << "row " << y << " differs";
    return testing::AssertionSuccess();
}

// How many warnings libjpeg gives while it decodes the stream whole; -1 when it fails.
long libjpeg_warnings(const std::string& stream)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    error.error_exit = [](j_common_ptr) { throw 0; };
    error.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&cinfo);
    long warnings = -1;
    try {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        std::vector<JSAMPLE> row(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[] = {row.data()};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_decompress(&cinfo);
        warnings = error.num_warnings;
    } catch (int) {
    }
    jpeg_destroy_decompress(&cinfo);
    return warnings;
}

} // namespace

// vips writes tiled grey and alpha whenever tiles or a pyramid are asked for, ImageMagick tiled half floats on request.
// FreeImage's TIFF reader reads those layouts by strips alone, which libtiff refuses for a tiled file, and the decoder
// called them damaged ("Can not read scanlines from a tiled image"). Each decodes as the same picture written in
// strips does, and as the tool was given it.
TEST(out_of_process_decoder, tiled_tiffs_of_vips_and_imagemagick_decode_as_their_striped_twins)
{
    QTemporaryDir dir;
    // Grey and alpha over several of vips's 128-pixel tiles, the last ones cut off by the picture's edges, in a
    // pyramid of three levels, each grey level with an alpha of its own.
    constexpr int grey_width = 300, grey_height = 200;
    const auto grey = [](int x, int y) { return (x * 7 + y * 3) & 0xFF; };
    const auto alpha = [](int level) { return (level * 5 + 40) & 0xFF; };
    QByteArray pam = QString("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n")
                         .arg(grey_width)
                         .arg(grey_height)
                         .toLatin1();
    for (int y = 0; y < grey_height; ++y)
        for (int x = 0; x < grey_width; ++x)
            pam.append(char(grey(x, y))).append(char(alpha(grey(x, y))));
    write_file(dir.filePath("grey-alpha.pam"), pam);
    const QString grey_png = dir.filePath("grey-alpha.png");
    ASSERT_EQ(run_tool("vips", {"copy", dir.filePath("grey-alpha.pam"), grey_png}), "");
    // RGB over ImageMagick's 64-pixel tiles.
    constexpr int rgb_width = 150, rgb_height = 100;
    const auto rgb = [](int x, int y, int c) { return c == 0 ? (x * 13 + y) & 0xFF : c == 1 ? y * 2 : 255 - x; };
    QByteArray ppm = QString("P6\n%1 %2\n255\n").arg(rgb_width).arg(rgb_height).toLatin1();
    for (int y = 0; y < rgb_height; ++y)
        for (int x = 0; x < rgb_width; ++x)
            for (int c = 0; c < 3; ++c)
                ppm.append(char(rgb(x, y, c)));
    write_file(dir.filePath("rgb.ppm"), ppm);
    const QString rgb_png = dir.filePath("rgb.png");
    ASSERT_EQ(run_tool("/usr/bin/convert", {dir.filePath("rgb.ppm"), rgb_png}), "");

    struct tool_case
    {
        const char* name;
        QString program;
        // The tool's arguments but for the file it writes; the tiled file's own.
        QStringList striped, tiled;
        bool half_floats;
    };
    const QStringList half_floats = {rgb_png, "-define", "quantum:format=floating-point", "-depth", "16"};
    const tool_case cases[] = {
        {"vips --tile", "vips", {"tiffsave", grey_png}, {"--tile"}, false},
        {"vips --pyramid", "vips", {"tiffsave", grey_png}, {"--pyramid"}, false},
        {"ImageMagick's half floats", "/usr/bin/convert", half_floats, {"-define", "tiff:tile-geometry=64x64"}, true},
    };
    const lv::out_of_process_decoder decoder;
    for (const tool_case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString striped = dir.filePath("striped.tif"), tiled = dir.filePath("tiled.tif");
        ASSERT_EQ(run_tool(c.program, c.striped + QStringList{striped}), "");
        ASSERT_EQ(run_tool(c.program, c.striped + c.tiled + QStringList{tiled}), "");
        const tiff_samples tiled_samples = samples_of(tiled);
        ASSERT_TRUE(tiled_samples.tiled);
        ASSERT_FALSE(samples_of(striped).tiled);
        if (c.half_floats) {
            ASSERT_EQ(tiled_samples.samples, 3);
            ASSERT_EQ(tiled_samples.bits, 16);
            ASSERT_EQ(tiled_samples.format, SAMPLEFORMAT_IEEEFP);
        } else {
            ASSERT_EQ(tiled_samples.samples, 2);
            ASSERT_EQ(tiled_samples.bits, 8);
        }
        if (c.tiled.contains("--pyramid")) {
            ASSERT_EQ(tiled_samples.directories, 3);
        }

        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result twin = decoder.decode_data(read_file(striped), "striped.tif");
        const lv::out_of_process_decoder::result read = decoder.decode_data(read_file(tiled), "tiled.tif");
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(twin.bitmap) << twin.failure;
        ASSERT_TRUE(read.bitmap) << read.failure;
        EXPECT_TRUE(read.failure.isEmpty()) << read.failure;
        EXPECT_TRUE(read.damage.isEmpty()) << read.damage;
        EXPECT_TRUE(twin.damage.isEmpty()) << twin.damage;
        ASSERT_TRUE(same_bitmaps(read.bitmap.get(), twin.bitmap.get()));

        FIBITMAP* b = read.bitmap.get();
        if (c.half_floats) {
            // A half float is within 2^-12 of the 8-bit level over 255 it stands for; the program's 16 bits are
            // truncated from it.
            ASSERT_EQ(FreeImage_GetImageType(b), FIT_RGBA16);
            for (int y = 0; y < rgb_height; ++y)
                for (int x = 0; x < rgb_width; ++x) {
                    const FIRGBA16& pixel = reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(b, y))[x];
                    const WORD samples[] = {pixel.red, pixel.green, pixel.blue};
                    for (int s = 0; s < 3; ++s)
                        ASSERT_NEAR(samples[s], rgb(x, y, s) * 257, 17) << x << ", " << y << ", sample " << s;
                    ASSERT_EQ(pixel.alpha, 65535);
                }
        } else {
            ASSERT_EQ(FreeImage_GetBPP(b), 32u);
            for (int y = 0; y < grey_height; ++y)
                for (int x = 0; x < grey_width; ++x) {
                    const BYTE* pixel = FreeImage_GetScanLine(b, y) + 4 * x;
                    ASSERT_EQ(pixel[FI_RGBA_RED], grey(x, y)) << x << ", " << y;
                    ASSERT_EQ(pixel[FI_RGBA_GREEN], grey(x, y)) << x << ", " << y;
                    ASSERT_EQ(pixel[FI_RGBA_BLUE], grey(x, y)) << x << ", " << y;
                    ASSERT_EQ(pixel[FI_RGBA_ALPHA], alpha(grey(x, y))) << x << ", " << y;
                }
        }
    }
}

// The layouts FreeImage reads by strips alone, or the decoder itself, tiled and striped by libtiff: 8-bit grey or a
// palette with alpha (side by side, or grey and alpha each in a plane of its own), half floats of either byte order,
// and LogLuv; and RGB, which FreeImage reads by tiles. A tiled file decodes as its twin, with tiles cut off at the
// picture's right and bottom edges, and with or without a RowsPerStrip tag (some writers put one in tiled files), by
// which libtiff numbers the strips asked for: strips of fewer rows than a tile, or more, starting inside a tile and
// ending at the picture's end.
TEST(out_of_process_decoder, tiled_tiffs_freeimage_reads_by_strips_decode_as_striped_ones)
{
    QTemporaryDir dir;
    std::vector<libtiff_layout> layouts;
    libtiff_layout grey = {8, COMPRESSION_LZW};
    grey.grey = true;
    grey.extra_samples = 1;
    layouts.push_back(grey);
    grey.separate_planes = true;
    grey.compression = COMPRESSION_ADOBE_DEFLATE;
    layouts.push_back(grey);
    libtiff_layout palette = {8, COMPRESSION_ADOBE_DEFLATE};
    palette.palette = true;
    palette.extra_samples = 1;
    layouts.push_back(palette);
    libtiff_layout half_floats = {16, COMPRESSION_ADOBE_DEFLATE};
    half_floats.floats = true;
    layouts.push_back(half_floats);
    half_floats.big_endian = true;
    half_floats.compression = COMPRESSION_LZW;
    layouts.push_back(half_floats);
    libtiff_layout log_luv = {32, COMPRESSION_SGILOG};
    log_luv.floats = true;
    layouts.push_back(log_luv);
    layouts.push_back({8, COMPRESSION_LZW});

    constexpr int width = 40, height = 24;
    const lv::out_of_process_decoder decoder;
    for (libtiff_layout& layout : layouts)
        for (const int numbered_by : {0, 1, 5, 17}) {
            layout.tile = 0;
            layout.rows_per_strip = 4;
            layout.tiled_rows_per_strip = numbered_by;
            SCOPED_TRACE(layout.name() + (numbered_by ? ", RowsPerStrip " + std::to_string(numbered_by) : ""));
            const QString striped = dir.filePath("striped.tif"), tiled = dir.filePath("tiled.tif");
            ASSERT_TRUE(libtiff_encode(striped, width, height, layout, {}));
            layout.tile = 16;
            ASSERT_TRUE(libtiff_encode(tiled, width, height, layout, {}));

            testing::internal::CaptureStderr();
            const lv::out_of_process_decoder::result twin = decoder.decode_data(read_file(striped), "striped.tif");
            const lv::out_of_process_decoder::result read = decoder.decode_data(read_file(tiled), "tiled.tif");
            testing::internal::GetCapturedStderr();
            ASSERT_TRUE(twin.bitmap) << twin.failure;
            ASSERT_TRUE(read.bitmap) << read.failure;
            EXPECT_TRUE(read.damage.isEmpty()) << read.damage;
            ASSERT_TRUE(same_bitmaps(read.bitmap.get(), twin.bitmap.get()));
            // The colours as written: the grey, the palette's colours (FreeImage keeps one alpha per index, the last
            // it read), and the half floats, which fall short of their 16-bit values by less than a step of a half
            // below 1 (2^-11), then the truncation to 16 bits. FreeImage turns LogLuv's XYZ into RGB.
            if (layout.compression == COMPRESSION_SGILOG)
                continue;
            FIBITMAP* b = read.bitmap.get();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const BYTE* row = FreeImage_GetScanLine(b, y);
                    if (layout.floats) {
                        const FIRGBA16& pixel = reinterpret_cast<const FIRGBA16*>(row)[x];
                        const WORD samples[] = {pixel.red, pixel.green, pixel.blue};
                        for (int c = 0; c < 3; ++c)
                            ASSERT_NEAR(samples[c], libtiff_sample(x, y, c), 33) << x << ", " << y << ", sample " << c;
                    } else if (layout.palette) {
                        const int index = libtiff_sample(x, y, 0) >> 8;
                        ASSERT_EQ(row[4 * x + FI_RGBA_RED], libtiff_palette(index, 0) >> 8) << x << ", " << y;
                        ASSERT_EQ(row[4 * x + FI_RGBA_BLUE], libtiff_palette(index, 2) >> 8) << x << ", " << y;
                    } else {
                        ASSERT_EQ(row[4 * x + FI_RGBA_RED], libtiff_sample(x, y, 0) >> 8) << x << ", " << y;
                    }
                }
        }
}

// A tile is decoded once, however many of the strips FreeImage asks for hold its rows: one Deflate tile of 4096 x 4096
// pixels of grey and alpha in strips of one row loads within the decoder's time. Decoded once for each strip, it ran
// out of that time.
TEST(out_of_process_decoder, a_tile_of_many_strips_is_decoded_once)
{
    QTemporaryDir dir;
    constexpr int side = 4096;
    libtiff_layout layout = {8, COMPRESSION_ADOBE_DEFLATE};
    layout.grey = true;
    layout.extra_samples = 1;
    layout.tile = side;
    layout.tiled_rows_per_strip = 1;
    const QString path = dir.filePath("one-tile.tif");
    ASSERT_TRUE(libtiff_encode(path, side, side, layout, {}));
    const lv::out_of_process_decoder decoder;
    testing::internal::CaptureStderr();
    const lv::out_of_process_decoder::result read = decoder.decode_data(read_file(path), "one-tile.tif");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.bitmap) << read.failure;
    EXPECT_TRUE(read.damage.isEmpty()) << read.damage;
    ASSERT_EQ(FreeImage_GetBPP(read.bitmap.get()), 32u);
    for (int y = 0; y < side; ++y) {
        const BYTE* row = FreeImage_GetScanLine(read.bitmap.get(), y);
        for (int x = 0; x < side; ++x)
            ASSERT_EQ(row[4 * x + FI_RGBA_GREEN], libtiff_sample(x, y, 0) >> 8) << x << ", " << y;
    }
}

// Tiles of samples narrower than a byte that FreeImage's reader of tiles holds (each row of a tile whole bytes of its
// pixels): standard 16- and 32-pixel tiles and 8-pixel ones (libtiff reads any width, with a warning), cut off at the
// picture's right and bottom edges, grey and a palette. Each decodes as its striped twin. A thumbnail of tiles it
// cannot hold, which FreeImage reads after the picture, costs the picture nothing.
TEST(out_of_process_decoder, sub_byte_tiled_tiffs_freeimage_holds_decode_as_striped_twins)
{
    struct tiles_case
    {
        int bits, samples, tile_width;
        bool palette = false;
    };
    const tiles_case cases[] = {
        {1, 1, 16}, {1, 1, 32}, {1, 1, 8}, {4, 1, 16}, {4, 1, 8}, {4, 1, 16, true},
    };
    constexpr int width = 40, height = 37;
    const lv::out_of_process_decoder decoder;
    const auto decode = [&](const tiff_picture& picture, const char* name) {
        testing::internal::CaptureStderr();
        lv::out_of_process_decoder::result read =
            decoder.decode_data(to_bytes(tiff_file(picture.entries, picture.data)), name);
        testing::internal::GetCapturedStderr();
        return read;
    };
    for (const tiles_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples of " + std::to_string(c.bits) + " bits" +
                     (c.palette ? " (palette)" : "") + ", " + std::to_string(c.tile_width) + "-pixel tiles");
        const lv::out_of_process_decoder::result read =
            decode(sub_byte_picture(c.bits, c.samples, width, height, c.tile_width, 16, c.palette), "tiled.tif");
        const lv::out_of_process_decoder::result twin =
            decode(sub_byte_picture(c.bits, c.samples, width, height, 0, 5, c.palette), "striped.tif");
        ASSERT_TRUE(twin.bitmap) << twin.failure;
        ASSERT_TRUE(read.bitmap) << read.failure;
        EXPECT_TRUE(read.damage.isEmpty()) << read.damage;
        ASSERT_TRUE(same_bitmaps(read.bitmap.get(), twin.bitmap.get()));
        // Grey and palette indices as written, in a bitmap of their depth.
        if (c.samples > 1)
            continue;
        FIBITMAP* b = read.bitmap.get();
        ASSERT_EQ(FreeImage_GetBPP(b), unsigned(c.bits));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                BYTE index = 0;
                ASSERT_TRUE(FreeImage_GetPixelIndex(b, unsigned(x), unsigned(y), &index));
                ASSERT_EQ(index, sub_byte_sample(x, y, 0, c.bits)) << x << ", " << y;
            }
    }

    // A thumbnail of 1-bit tiles one pixel wide, under a striped picture and under a tiled one of 64-byte rows:
    // FreeImage would copy the thumbnail's 40 tiles to the first 40 bytes of each 8-byte row of the thumbnail's
    // bitmap, which the check made for the picture's bitmap cannot see.
    const std::pair<const char*, tiff_picture> pictures[] = {
        {"striped", sub_byte_picture(8, 1, 16, 8, 0, 8)},
        {"tiled", sub_byte_picture(8, 1, 64, 8, 16, 8)},
    };
    for (const auto& [name, picture] : pictures) {
        SCOPED_TRACE(std::string("a thumbnail under a ") + name + " picture");
        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result read =
            decoder.decode_data(tiff_with_thumbnail(picture, sub_byte_picture(1, 1, 40, 6, 1, 16)), "thumbnail.tif");
        testing::internal::GetCapturedStderr();
        const lv::out_of_process_decoder::result twin = decode(picture, "picture.tif");
        ASSERT_TRUE(twin.bitmap) << twin.failure;
        ASSERT_TRUE(read.bitmap) << read.failure;
        EXPECT_TRUE(read.damage.isEmpty()) << read.damage;
        EXPECT_TRUE(same_bitmaps(read.bitmap.get(), twin.bitmap.get()));
    }
}

// libjpeg warns of what it reads past in sound data too: an unknown JFIF revision, an unknown Adobe colour transform.
// A JPEG-compressed TIFF whose stream says so is as sound as its original: only libjpeg's warnings of corrupt data
// say that a TIFF's pixels are damaged.
TEST(out_of_process_decoder, libjpeg_warnings_of_sound_data_are_no_damage_of_a_jpeg_tiff)
{
    constexpr int width = 32, height = 16;
    const std::string original = libjpeg_encode(width, height, 3, 2, 2);
    // libjpeg's JFIF marker first: its major version is the byte after "JFIF\0".
    ASSERT_EQ(original.substr(2, 2), "\xFF\xE0");
    ASSERT_EQ(original.substr(6, 5), std::string("JFIF\0", 5));
    std::string jfif_2 = original;
    jfif_2[11] = 2;
    // An Adobe marker in place of the JFIF one, which libjpeg would take the colours' transform from first.
    const std::string adobe_marker("\xFF\xEE\x00\x0E"
                                   "Adobe\x00\x64\x00\x00\x00\x00\x09",
                                   16);
    const std::string adobe_9 = original.substr(0, 2) + adobe_marker + original.substr(20);
    // A JPEG-compressed TIFF (compression 7) of one strip that is the whole stream, YCbCr sampled 2 x 2.
    const auto jpeg_tiff = [&](const std::string& stream) {
        return to_bytes(tiff_file({{256, tiff_entry::long_, {width}},
                                   {257, tiff_entry::long_, {height}},
                                   {258, tiff_entry::short_, {8, 8, 8}},
                                   {259, tiff_entry::short_, {7}},
                                   {262, tiff_entry::short_, {6}},
                                   {273, tiff_entry::long_, {0xDA7A}},
                                   {277, tiff_entry::short_, {3}},
                                   {278, tiff_entry::long_, {height}},
                                   {279, tiff_entry::long_, {std::int64_t(stream.size())}},
                                   {284, tiff_entry::short_, {1}},
                                   {530, tiff_entry::short_, {2, 2}}},
                                  stream));
    };
    ASSERT_EQ(libjpeg_warnings(original), 0);
    const lv::out_of_process_decoder decoder;
    testing::internal::CaptureStderr();
    const lv::out_of_process_decoder::result sound = decoder.decode_data(jpeg_tiff(original), "original.tif");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(sound.bitmap) << sound.failure;
    for (const auto& [name, stream] : {std::pair{"JFIF 2.01", jfif_2}, std::pair{"Adobe transform 9", adobe_9}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(libjpeg_warnings(stream), 1);
        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result read = decoder.decode_data(jpeg_tiff(stream), "warned.tif");
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(read.bitmap) << read.failure;
        EXPECT_TRUE(read.damage.isEmpty()) << read.damage;
        EXPECT_TRUE(same_bitmaps(read.bitmap.get(), sound.bitmap.get()));
    }
}

TEST(out_of_process_decoder, the_time_limit_grows_with_the_file_and_its_pixels_without_a_step)
{
    using limit = lv::out_of_process_decoder;
    constexpr std::uint64_t kib = 1024, mib = kib * kib, none = 0, huge = ~std::uint64_t(0);
    const int floor = limit::time_limit_ms_for(0, 0), ceiling = limit::time_limit_ms_for(huge, huge);
    // A backstop, not a judgement on the file: the user can cancel sooner.
    EXPECT_GE(floor, 20000);
    EXPECT_LE(floor, 60000);
    EXPECT_EQ(ceiling, 600000);
    EXPECT_EQ(limit::time_limit_ms_for(huge, 0), ceiling);
    EXPECT_EQ(limit::time_limit_ms_for(0, huge), ceiling);
    struct sizes
    {
        std::uint64_t file_bytes, declared_pixels;
    };
    // Around every size where a step could hide: the old limit jumped at a mebibyte.
    const sizes points[] = {{0, none},
                            {1, none},
                            {256 * kib, none},
                            {mib - 1, none},
                            {mib, none},
                            {mib + 1, none},
                            {4 * mib, none},
                            {48 * mib, none},
                            {420 * kib, 12000u * 12000},
                            {mib - 1, 30000u * 30000},
                            {mib, 30000u * 30000},
                            {11 * mib, 3522u * 2348},
                            {256 * kib, 1u << 20},
                            {2 * mib, (1u << 20) - 1},
                            {2 * mib, 1u << 20},
                            {100 * mib, 100000000}};
    for (const sizes& p : points) {
        const int here = limit::time_limit_ms_for(p.file_bytes, p.declared_pixels);
        SCOPED_TRACE(testing::Message() << p.file_bytes << " bytes, " << p.declared_pixels << " pixels");
        EXPECT_GE(here, floor);
        EXPECT_LE(here, ceiling);
        // One more byte or one more pixel: a few milliseconds more at most, never less.
        for (const sizes& next :
             {sizes{p.file_bytes + 1, p.declared_pixels}, sizes{p.file_bytes, p.declared_pixels + 1}}) {
            const int there = limit::time_limit_ms_for(next.file_bytes, next.declared_pixels);
            EXPECT_GE(there, here);
            EXPECT_LE(there - here, 20);
        }
    }
    // Monotonic over a grid of sizes.
    for (std::uint64_t file = 0; file <= 64 * mib; file += 3 * mib + 12345)
        for (std::uint64_t pixels = 0; pixels <= 400000000; pixels += 7000000) {
            EXPECT_LE(limit::time_limit_ms_for(file, pixels), limit::time_limit_ms_for(file + 999, pixels));
            EXPECT_LE(limit::time_limit_ms_for(file, pixels), limit::time_limit_ms_for(file, pixels + 999));
        }
    // Files that decode in seconds on a quiet machine get minutes: a flat 12000 x 12000 PNG of 420 KB (3 s), a
    // camera file of 8 megapixels.
    EXPECT_GE(limit::time_limit_ms_for(420 * kib, 12000u * 12000), 240000);
    EXPECT_GE(limit::time_limit_ms_for(11 * mib, 3522u * 2348), 45000);
}

// The fake decoder of the answer_larger_than_declared test: declares a 2 x 2 image and answers with a well-formed
// frame of 4000 x 3000 pixels.
TEST(out_of_process_decoder_fake, DISABLED_answers_more_than_declared)
{
    lv::decoded_bitmap_frame_header header;
    header.type = FIT_RGBA16;
    header.width = 4000;
    header.height = 3000;
    header.bpp = 64;
    std::string failure;
    lv::decoded_bitmap_frame_rows rows;
    ASSERT_TRUE(lv::start_decoded_bitmap_frame(3, header, rows, failure)) << failure;
}

TEST(out_of_process_decoder, the_declared_size_sets_the_time_and_the_answer_the_program_takes)
{
    QTemporaryDir dir;
    // A file over 256 KiB: the frame of 4000 x 3000 16-bit RGBA pixels (96 MB) is more than its size alone allows.
    const QByteArray file = QByteArray("II*\0", 4) + QByteArray(300 << 10, '\0');
    ASSERT_LT(lv::out_of_process_decoder::answer_limit_bytes_for(std::uint64_t(file.size()), 0), 96000000u);
    struct declared_case
    {
        const char* declared;
        std::uint64_t pixels;
        bool taken;
    };
    const declared_case cases[] = {
        {"", 0, false},
        {"echo declared 2 2", 4, false},
        {"echo declared 4000 3000", 12000000, true},
    };
    for (const declared_case& c : cases) {
        lv::out_of_process_decoder decoder;
        // The fake's own test output would drown its answer lines: they go first, and the rest is dropped.
        decoder.program = executable_script(
            dir, "fake-quiet",
            QString("#!/bin/sh\necho format TIFF\n%1\nexec '%2' --gtest_also_run_disabled_tests "
                    "--gtest_filter=out_of_process_decoder_fake.DISABLED_answers_more_than_declared >/dev/null\n")
                .arg(c.declared, QCoreApplication::applicationFilePath())
                .toUtf8());
        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result result = decoder.decode_data(file, "fake.tif");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.time_limit_ms,
                  lv::out_of_process_decoder::time_limit_ms_for(std::uint64_t(file.size()), c.pixels))
            << c.declared;
        if (c.taken) {
            ASSERT_TRUE(result.bitmap) << result.failure;
            EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), 4000u);
        } else {
            EXPECT_FALSE(result.bitmap) << c.declared;
            EXPECT_EQ(result.failure, "The TIFF data cannot be decoded: the answer's bitmap is larger than its image's "
                                      "declared size allows.")
                << c.declared;
        }
        EXPECT_TRUE(children_of_this_process().isEmpty());
    }
    EXPECT_GT(lv::out_of_process_decoder::time_limit_ms_for(std::uint64_t(file.size()), 12000000),
              lv::out_of_process_decoder::time_limit_ms_for(std::uint64_t(file.size()), 0));
}

// The program that dies in the decoder_dies_with_the_program test: waits for a decoder that writes its process
// number into the folder it is given and then hangs.
TEST(out_of_process_decoder_holder, DISABLED_decodes_until_killed)
{
    const QString folder = qEnvironmentVariable("TQ_DECODER_HOLDER_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    lv::out_of_process_decoder decoder;
    decoder.program = folder + "/hangs";
    decoder.time_limit_ms = 60000;
    decoder.decode_data("/* XPM */", "hangs.xpm");
}

TEST(out_of_process_decoder, decoder_dies_with_the_program)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("hangs");
    write_file(script,
               QString("#!/bin/sh\necho $$ > %1.tmp\nmv %1.tmp %1\nexec sleep 60\n").arg(dir.filePath("pid")).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TQ_DECODER_HOLDER_FOLDER", dir.path());
    // The holder's own temporary home goes in here, since it never gets to remove it.
    environment.insert("TMPDIR", dir.path());
    QProcess holder;
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedChannels);
    holder.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=out_of_process_decoder_holder.*"});
    const QDeadlineTimer started(60000);
    while (!QFile::exists(dir.filePath("pid")) && !started.hasExpired() && holder.state() != QProcess::NotRunning)
        QThread::msleep(20);
    QFile pid_file(dir.filePath("pid"));
    ASSERT_TRUE(pid_file.open(QIODevice::ReadOnly));
    const pid_t decoder_pid = pid_t(pid_file.readAll().trimmed().toInt());
    ASSERT_GT(decoder_pid, 0);
    ASSERT_TRUE(process_runs(decoder_pid));

    EXPECT_TRUE(child_ends_with_its_holder(holder, decoder_pid));
}

TEST(out_of_process_decoder, camera_files_decode_with_32_openmp_threads)
{
    lv::image_freeimage::init();
    QFile camera_file(canon_cr2);
    ASSERT_TRUE(camera_file.open(QIODevice::ReadOnly)) << "missing " << canon_cr2.toStdString();
    struct camera_case
    {
        const char* name;
        QByteArray bytes;
        unsigned width, height;
    };
    const camera_case cases[] = {
        {"small.dng", bayer_dng(48, 32, 256, 4095), 48, 32},
        {"IMG_5952.CR2", camera_file.readAll(), 3522, 2348},
    };
    // LibRaw's OpenMP regions run on as many threads as a workstation has processors; the decoder inherits this.
    const QByteArray saved = qgetenv("OMP_NUM_THREADS");
    qputenv("OMP_NUM_THREADS", "32");
    const lv::out_of_process_decoder decoder;
    for (const camera_case& c : cases) {
        testing::internal::CaptureStderr();
        const lv::out_of_process_decoder::result result = decoder.decode_data(c.bytes, c.name);
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result.bitmap) << c.name << ": " << result.failure << "\n" << errors;
        EXPECT_EQ(result.format, "RAW") << c.name;
        EXPECT_EQ(FreeImage_GetImageType(result.bitmap.get()), FIT_RGBA16) << c.name;
        EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), c.width) << c.name;
        EXPECT_EQ(FreeImage_GetHeight(result.bitmap.get()), c.height) << c.name;
    }
    if (saved.isNull())
        qunsetenv("OMP_NUM_THREADS");
    else
        qputenv("OMP_NUM_THREADS", saved);
}

TEST(out_of_process_decoder, a_large_flat_png_decodes_on_a_busy_machine)
{
    lv::image_freeimage::init();
    // A 12000 x 12000 mask of two grey levels: a few hundred kilobytes that take seconds to decode.
    bitmap_owner flat(FreeImage_Allocate(12000, 12000, 8));
    ASSERT_TRUE(flat);
    RGBQUAD* palette = FreeImage_GetPalette(flat.get());
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    for (unsigned y = 0; y < 12000; ++y)
        std::memset(FreeImage_GetScanLine(flat.get(), int(y)), y < 6000 ? 0x20 : 0xE0, 12000);
    const QByteArray png = to_bytes(freeimage_encode(flat.get(), FIF_PNG, PNG_Z_BEST_SPEED));
    flat.reset();
    ASSERT_FALSE(png.isEmpty());
    ASSERT_LT(png.size(), 1 << 20);
    // Busy threads beside the decoder.
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < 3; ++i)
        busy.emplace_back([&stop] {
            volatile std::uint64_t spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    testing::internal::CaptureStderr();
    const lv::out_of_process_decoder::result result = lv::out_of_process_decoder().decode_data(png, "mask.png");
    testing::internal::GetCapturedStderr();
    stop = true;
    for (std::thread& thread : busy)
        thread.join();
    ASSERT_TRUE(result.bitmap) << result.failure.toStdString();
    EXPECT_EQ(FreeImage_GetWidth(result.bitmap.get()), 12000u);
    EXPECT_EQ(FreeImage_GetHeight(result.bitmap.get()), 12000u);
    // Top-down: the first row is the darker half.
    EXPECT_EQ(FreeImage_GetScanLine(result.bitmap.get(), 0)[FI_RGBA_RED], 0xE0);
    EXPECT_EQ(FreeImage_GetScanLine(result.bitmap.get(), 11999)[FI_RGBA_RED], 0x20);
}

TEST(out_of_process_decoder, a_16_bit_image_narrowed_while_read_equals_the_conversion_after_the_load)
{
    lv::image_freeimage::init();
    QTemporaryDir dir;
    bitmap_owner rgb = pattern(24);
    bitmap_owner rgb16(FreeImage_ConvertToRGB16(rgb.get()));
    for (unsigned y = 0; y < 7; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(rgb16.get(), int(y)));
        for (unsigned x = 0; x < 13; ++x) {
            // Low bytes that a conversion from the wrong end would show.
            row[x].red = WORD(row[x].red ^ (x * 37 + y * 11));
            row[x].green = WORD(row[x].green + x * 7 + y);
        }
    }
    bitmap_owner rgba16(FreeImage_ConvertToRGBA16(rgb16.get()));
    for (unsigned y = 0; y < 7; ++y) {
        auto* row = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(rgba16.get(), int(y)));
        for (unsigned x = 0; x < 13; ++x)
            row[x].alpha = WORD(x * 5000 + y * 301);
    }
    bitmap_owner rgbf(FreeImage_ConvertToRGBF(rgb16.get()));
    const std::vector<unsigned char> srgb = srgb_profile_bytes();
    std::vector<unsigned char> d65 = srgb;
    const unsigned char d65_illuminant[12] = {0, 0, 0xF3, 0x51, 0, 1, 0, 0, 0, 1, 0x16, 0xCC};
    std::memcpy(d65.data() + 68, d65_illuminant, 12);
    struct narrowing_case
    {
        const char* name;
        FIBITMAP* bitmap;
        std::vector<unsigned char> profile;
        bool ignore_non_d50;
        const char* orientation;
        // Whether the load gives 32 bits: not when the non-D50 conversion, made on 16 bits, follows.
        bool narrowed;
    };
    const narrowing_case cases[] = {
        {"16-bit RGB", rgb16.get(), {}, false, nullptr, true},
        {"16-bit RGB, sRGB profile", rgb16.get(), srgb, false, nullptr, true},
        {"16-bit RGBA", rgba16.get(), srgb, false, nullptr, true},
        {"float RGB", rgbf.get(), {}, false, nullptr, true},
        {"16-bit RGB, turned", rgb16.get(), srgb, false, "6", true},
        {"16-bit RGB, D65 profile", rgb16.get(), d65, false, nullptr, false},
        {"16-bit RGB, D65 profile kept", rgb16.get(), d65, true, nullptr, true},
    };
    for (const narrowing_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.profile.empty())
            FreeImage_DestroyICCProfile(c.bitmap);
        else
            FreeImage_CreateICCProfile(c.bitmap, const_cast<unsigned char*>(c.profile.data()), long(c.profile.size()));
        const QString path = dir.filePath(QString(c.name).replace(' ', '_').replace(',', "") + ".tif");
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, c.bitmap, path.toUtf8().constData(), TIFF_NONE));
        if (c.orientation) {
            ASSERT_TRUE(lv::exiftool::write_tags(path, {{"Orientation#", c.orientation}}));
        }
        const auto load = [&](bool keep_32_bits) {
            image loaded;
            loaded.non_d50.ignore = c.ignore_non_d50;
            loaded.keep_32_bits = keep_32_bits;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_TRUE(loaded.load(path, false, false, true)) << loaded.image.load_error();
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            return loaded;
        };
        image narrowed = load(true);
        EXPECT_EQ(narrowed.bytes_per_pixel(), c.narrowed ? 4 : 8);
        image converted = load(false);
        ASSERT_EQ(converted.bytes_per_pixel(), 8);
        narrowed.image.convert_to_32_bits();
        converted.image.convert_to_32_bits();
        ASSERT_EQ(narrowed.width(), converted.width());
        ASSERT_EQ(narrowed.height(), converted.height());
        ASSERT_EQ(narrowed.width(), c.orientation ? 7 : 13);
        for (int y = 0; y < converted.height(); ++y)
            ASSERT_EQ(std::memcmp(narrowed.image.data_row(y), converted.image.data_row(y),
                                  std::size_t(converted.width()) * 4),
                      0)
                << "row " << y;
        FIBITMAP* a = narrowed.image.get_bitmap();
        FIBITMAP* b = converted.image.get_bitmap();
        EXPECT_EQ(FreeImage_GetImageType(a), FreeImage_GetImageType(b));
        EXPECT_EQ(FreeImage_GetRedMask(a), FreeImage_GetRedMask(b));
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(a), FreeImage_GetDotsPerMeterX(b));
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(a), FreeImage_GetDotsPerMeterY(b));
        // The profiles alike but for the time an assumed sRGB profile was made.
        EXPECT_TRUE(lv::same_profile_content(FreeImage_GetICCProfile(a), FreeImage_GetICCProfile(b)));
        EXPECT_EQ(lv::profile_content(profile_bytes(narrowed.image.get_icc_profile_handle())),
                  lv::profile_content(profile_bytes(converted.image.get_icc_profile_handle())));
        // The load's transform to sRGB, made for 32-bit pixels, does what one made after the conversion does.
        const lv::image_freeimage::profile_ptr srgb_handle = lv::create_srgb_profile();
        if (!c.narrowed)
            narrowed.image.create_transform(srgb_handle.get());
        converted.image.create_transform(srgb_handle.get());
        ASSERT_TRUE(narrowed.image.get_icc_profile_transform());
        for (int y = 0; y < converted.height(); ++y) {
            std::vector<unsigned char> there(std::size_t(converted.width()) * 4), here(there.size());
            cmsDoTransform(narrowed.image.get_icc_profile_transform(), narrowed.image.data_row(y), there.data(),
                           cmsUInt32Number(converted.width()));
            cmsDoTransform(converted.image.get_icc_profile_transform(), converted.image.data_row(y), here.data(),
                           cmsUInt32Number(converted.width()));
            ASSERT_EQ(there, here) << "row " << y;
        }
    }
    lv::exiftool::shutdown();
}
