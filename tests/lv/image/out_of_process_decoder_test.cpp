#include "lv/foundation/qstring_ostream.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/image_unified.h"
#include "lv/image/out_of_process_decoder.h"

#include "child_process_support.h"
#include "freeimage_encode.h"
#include "icc_test_support.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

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

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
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

// A large-document (version 2) Photoshop file whose layer information claims 2^64 - 16 bytes.
QByteArray absurd_psb()
{
    QByteArray out = "8BPS";
    put_be(out, 2, 2);
    out.append(QByteArray(6, '\0'));
    put_be(out, 3, 2);
    put_be(out, 16, 4);
    put_be(out, 16, 4);
    put_be(out, 8, 2);
    put_be(out, 3, 2);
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
    QByteArray out = "8BPS";
    put_be(out, 1, 2);
    out.append(QByteArray(6, '\0'));
    put_be(out, 3, 2);
    put_be(out, 3, 4);
    put_be(out, 5, 4);
    put_be(out, 8, 2);
    put_be(out, 3, 2);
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

bitmap_owner decode_here(FREE_IMAGE_FORMAT format, const QByteArray& bytes)
{
    auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()));
    FIMEMORY* memory = FreeImage_OpenMemory(data, DWORD(bytes.size()));
    bitmap_owner bitmap(FreeImage_LoadFromMemory(format, memory, 0));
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

} // namespace

TEST(out_of_process_decoder, damaged_files_cost_a_message_not_the_program)
{
    lv::image_freeimage::init();
    QTemporaryDir dir;
    struct damaged_case
    {
        const char* file;
        QByteArray bytes;
        int size;
        const char* failure;
    };
    const damaged_case cases[] = {
        {"stack.xpm", damaged_xpm(), 762, "The XPM file is damaged: its decoder broke down on it."},
        {"assert.jxr", asserting_jpeg_xr(), 110, "The JPEG-XR file is damaged: its decoder broke down on it."},
        {"truncated.xbm", "#define t_width 16\n#define t_height 16\nstatic char t_bits[] = {\n0x01, 0x02, 0x03", 0,
         "The XBM data cannot be decoded."},
        {"greedy.ico", greedy_icon(), 62, "Its declared size does not fit in memory or its file is too short for it."},
        {"absurd.psb", absurd_psb(), 0, "The PSD data cannot be decoded."},
    };
    for (const damaged_case& c : cases) {
        if (c.size) {
            ASSERT_EQ(c.bytes.size(), c.size) << c.file;
        }
        const QString path = dir.filePath(c.file);
        write_file(path, c.bytes);
        image loaded;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loaded.load(path, true, false, false)) << c.file;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.image.load_error(), c.failure) << c.file;

        // The same bytes from memory.
        lv::image_freeimage from_data;
        testing::internal::CaptureStderr();
        from_data.loadFromData(c.bytes, {});
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(from_data) << c.file;
    }
}

TEST(out_of_process_decoder, decodes_as_freeimage_does_in_the_program)
{
    lv::image_freeimage::init();
    bitmap_owner rgb = pattern(24), rgba = pattern(32);
    bitmap_owner grey(FreeImage_ConvertToGreyscale(rgb.get()));
    const std::vector<unsigned char> profile = srgb_profile_bytes();
    struct good_case
    {
        const char* name;
        FREE_IMAGE_FORMAT format;
        QByteArray bytes;
    };
    const good_case cases[] = {
        {"XPM (palette)", FIF_XPM, to_bytes(freeimage_encode(rgb.get(), FIF_XPM, 0))},
        {"ICO", FIF_ICO, qt_icon()},
        {"TGA", FIF_TARGA, to_bytes(freeimage_encode(rgba.get(), FIF_TARGA, TARGA_SAVE_RLE))},
        {"PSD", FIF_PSD, photoshop_file(profile)},
        {"PGM", FIF_PGMRAW, to_bytes(freeimage_encode(grey.get(), FIF_PGMRAW, 0))},
    };
    const lv::out_of_process_decoder decoder;
    for (const good_case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        ASSERT_TRUE(lv::out_of_process_decoder::decodes(c.format)) << c.name;
        QString failure;
        const lv::image_freeimage::bitmap_ptr there = decoder.decode(c.format, c.bytes, failure);
        const bitmap_owner here = decode_here(c.format, c.bytes);
        ASSERT_TRUE(there) << c.name << ": " << failure;
        ASSERT_TRUE(here) << c.name;
        EXPECT_TRUE(failure.isEmpty()) << c.name;
        EXPECT_EQ(FreeImage_GetImageType(there.get()), FreeImage_GetImageType(here.get())) << c.name;
        EXPECT_EQ(FreeImage_GetBPP(there.get()), FreeImage_GetBPP(here.get())) << c.name;
        EXPECT_EQ(FreeImage_GetColorType(there.get()), FreeImage_GetColorType(here.get())) << c.name;
        const unsigned width = FreeImage_GetWidth(here.get()), height = FreeImage_GetHeight(here.get());
        ASSERT_EQ(FreeImage_GetWidth(there.get()), width) << c.name;
        ASSERT_EQ(FreeImage_GetHeight(there.get()), height) << c.name;
        for (unsigned y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(there.get(), int(y)), FreeImage_GetScanLine(here.get(), int(y)),
                                  FreeImage_GetLine(here.get())),
                      0)
                << c.name << ", row " << y;
        if (FreeImage_GetPalette(here.get())) {
            EXPECT_EQ(std::memcmp(FreeImage_GetPalette(there.get()), FreeImage_GetPalette(here.get()),
                                  4 * FreeImage_GetColorsUsed(here.get())),
                      0)
                << c.name;
        }
        EXPECT_EQ(FreeImage_GetTransparencyCount(there.get()), FreeImage_GetTransparencyCount(here.get())) << c.name;
        const FIICCPROFILE* there_profile = FreeImage_GetICCProfile(there.get());
        const FIICCPROFILE* here_profile = FreeImage_GetICCProfile(here.get());
        ASSERT_EQ(there_profile->size, here_profile->size) << c.name;
        if (here_profile->size) {
            EXPECT_EQ(std::memcmp(there_profile->data, here_profile->data, std::size_t(here_profile->size)), 0)
                << c.name;
        }
    }
    // The Photoshop file's profile comes through the answer.
    QString failure;
    const lv::image_freeimage::bitmap_ptr psd = decoder.decode(FIF_PSD, cases[3].bytes, failure);
    ASSERT_TRUE(psd);
    ASSERT_EQ(FreeImage_GetICCProfile(psd.get())->size, long(profile.size()));
    EXPECT_EQ(std::memcmp(FreeImage_GetICCProfile(psd.get())->data, profile.data(), profile.size()), 0);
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

TEST(out_of_process_decoder, a_missing_slow_or_babbling_decoder_gives_a_message)
{
    QTemporaryDir dir;
    const auto script = [&](const char* name, const char* text) {
        const QString path = dir.filePath(name);
        write_file(path, text);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QByteArray xpm = to_bytes(freeimage_encode(pattern(24).get(), FIF_XPM, 0));
    struct decoder_case
    {
        QString program;
        int time_limit_ms;
        const char* failure;
    };
    const decoder_case cases[] = {
        {dir.filePath("missing"), 60000, "The image cannot be opened: the decoder for XPM files is missing."},
        {script("slow", "#!/bin/sh\nexec sleep 30\n"), 300,
         "The XPM data cannot be decoded: its decoder took longer than 0.3 seconds."},
        {script("echo", "#!/bin/sh\nexec cat\n"), 60000,
         "The XPM data cannot be decoded: the answer is not a bitmap frame."},
        {script("refuses", "#!/bin/sh\nexit 3\n"), 60000, "The XPM data cannot be decoded."},
        {script("killed", "#!/bin/sh\nkill -SEGV $$\n"), 60000,
         "The XPM file is damaged: its decoder broke down on it."},
    };
    for (const decoder_case& c : cases) {
        lv::out_of_process_decoder decoder;
        decoder.program = c.program;
        decoder.time_limit_ms = c.time_limit_ms;
        QString failure;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(decoder.decode(FIF_XPM, xpm, failure)) << c.program;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, c.failure) << c.program;
    }

    // An answer larger than the memory allows is cut off, not collected.
    lv::out_of_process_decoder decoder;
    decoder.program = script("flood", "#!/bin/sh\nexec cat /dev/zero\n");
    decoder.memory_bytes = 1 << 20;
    QString failure;
    EXPECT_FALSE(decoder.decode(FIF_XPM, xpm, failure));
    EXPECT_EQ(failure, "The XPM data cannot be decoded: the decoded image is larger than the memory of this machine "
                       "can hold.");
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
    QString failure;
    decoder.decode(FIF_XPM, "/* XPM */", failure);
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
