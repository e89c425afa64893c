#include "lv/image/decoded_bitmap_frame.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A memory file, as the program hands one to the decoder process.
struct memory_file
{
    int fd = ::memfd_create("frame", MFD_CLOEXEC);
    memory_file() = default;
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;
    ~memory_file() { ::close(fd); }

    std::string bytes() const
    {
        struct stat status;
        ::fstat(fd, &status);
        std::string out(std::size_t(status.st_size), '\0');
        EXPECT_EQ(::pread(fd, out.data(), out.size(), 0), ssize_t(out.size()));
        return out;
    }
    void set(const std::string& bytes) const
    {
        EXPECT_EQ(::ftruncate(fd, off_t(bytes.size())), 0);
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
};

void set32(std::string& frame, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        frame[offset + i] = char(value >> (8 * i) & 0xFF);
}

// Writes the bitmap's frame as the decoder process does.
void write_frame(FIBITMAP* bitmap, const memory_file& file)
{
    lv::decoded_bitmap_frame_header header;
    header.type = FreeImage_GetImageType(bitmap);
    header.width = FreeImage_GetWidth(bitmap);
    header.height = FreeImage_GetHeight(bitmap);
    header.bpp = FreeImage_GetBPP(bitmap);
    header.palette = FreeImage_GetPalette(bitmap);
    header.palette_entries = header.palette ? FreeImage_GetColorsUsed(bitmap) : 0;
    header.transparency = FreeImage_GetTransparencyTable(bitmap);
    header.transparency_entries = header.palette ? FreeImage_GetTransparencyCount(bitmap) : 0;
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
    header.profile = profile->data;
    header.profile_bytes = std::uint32_t(profile->size);
    header.dots_per_metre_x = FreeImage_GetDotsPerMeterX(bitmap);
    header.dots_per_metre_y = FreeImage_GetDotsPerMeterY(bitmap);
    std::string failure;
    lv::decoded_bitmap_frame_rows rows;
    ASSERT_TRUE(lv::start_decoded_bitmap_frame(file.fd, header, rows, failure)) << failure;
    ASSERT_EQ(rows.pitch, FreeImage_GetPitch(bitmap));
    // The first row on its own, the rest in one write.
    ASSERT_TRUE(lv::write_decoded_bitmap_frame_rows(rows, 0, 1, FreeImage_GetBits(bitmap)));
    ASSERT_TRUE(lv::write_decoded_bitmap_frame_rows(rows, 1, header.height - 1, FreeImage_GetScanLine(bitmap, 1)));
    // Rows past the last are refused, not written past the frame's end.
    EXPECT_FALSE(lv::write_decoded_bitmap_frame_rows(rows, header.height, 1, FreeImage_GetBits(bitmap)));
    EXPECT_FALSE(lv::write_decoded_bitmap_frame_rows(rows, 1, header.height, FreeImage_GetBits(bitmap)));
}

// A palettised 4-bit bitmap with a transparency table, a profile and a resolution: every part of the frame.
lv::decoded_bitmap_frame_bitmap sample()
{
    lv::decoded_bitmap_frame_bitmap bitmap(FreeImage_Allocate(7, 3, 4));
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    for (int i = 0; i < 16; ++i)
        palette[i] = RGBQUAD{BYTE(i * 3), BYTE(i * 5), BYTE(i * 7), 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            FreeImage_GetScanLine(bitmap.get(), y)[x] = BYTE(y * 16 + x * 37);
    BYTE transparency[3] = {0, 128, 255};
    FreeImage_SetTransparencyTable(bitmap.get(), transparency, 3);
    char profile[] = "not really a profile";
    FreeImage_CreateICCProfile(bitmap.get(), profile, long(sizeof profile));
    FreeImage_SetDotsPerMeterX(bitmap.get(), 2835);
    FreeImage_SetDotsPerMeterY(bitmap.get(), 3937);
    return bitmap;
}

} // namespace

TEST(decoded_bitmap_frame, a_bitmap_comes_back_as_it_was_sent)
{
    const lv::decoded_bitmap_frame_bitmap sent = sample();
    const memory_file frame;
    write_frame(sent.get(), frame);
    std::string failure;
    const lv::decoded_bitmap_frame_bitmap got = lv::read_decoded_bitmap_frame(frame.fd, 1 << 20, failure);
    ASSERT_TRUE(got) << failure;
    EXPECT_EQ(FreeImage_GetImageType(got.get()), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetBPP(got.get()), 4u);
    EXPECT_EQ(FreeImage_GetWidth(got.get()), 7u);
    EXPECT_EQ(FreeImage_GetHeight(got.get()), 3u);
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(got.get()), FreeImage_GetPalette(sent.get()), 16 * 4), 0);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(got.get(), y), FreeImage_GetScanLine(sent.get(), y), 4), 0) << y;
    ASSERT_EQ(FreeImage_GetTransparencyCount(got.get()), 3u);
    EXPECT_EQ(FreeImage_GetTransparencyTable(got.get())[1], 128);
    ASSERT_EQ(FreeImage_GetICCProfile(got.get())->size, long(sizeof "not really a profile"));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetICCProfile(got.get())->data), "not really a profile");
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(got.get()), 2835u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(got.get()), 3937u);

    // Float pixels of four channels.
    const lv::decoded_bitmap_frame_bitmap floats(FreeImage_AllocateT(FIT_RGBAF, 2, 2));
    reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(floats.get(), 1))[1] = FIRGBAF{0.25f, -1.0f, 2.0f, 0.5f};
    const memory_file float_frame;
    write_frame(floats.get(), float_frame);
    const lv::decoded_bitmap_frame_bitmap float_got = lv::read_decoded_bitmap_frame(float_frame.fd, 1 << 20, failure);
    ASSERT_TRUE(float_got) << failure;
    EXPECT_EQ(FreeImage_GetImageType(float_got.get()), FIT_RGBAF);
    EXPECT_EQ(reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(float_got.get(), 1))[1].green, -1.0f);
}

TEST(decoded_bitmap_frame, a_damaged_frame_is_refused_before_anything_is_allocated)
{
    const lv::decoded_bitmap_frame_bitmap sent = sample();
    const memory_file file;
    write_frame(sent.get(), file);
    const std::string good = file.bytes();
    // Field offsets: the magic, then 32-bit numbers in the order version, type, width, height, bpp, three masks,
    // palette entries, transparency entries, profile bytes, profile flags, two resolutions, pitch, pixel offset.
    const auto field = [](int index) { return std::size_t(8 + 4 * index); };
    struct damage
    {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
    };
    const damage cases[] = {
        {"magic", 0, 0x58585858},
        {"version", field(0), 1},
        {"type", field(1), 99},
        {"type without its depth", field(1), FIT_RGBF},
        {"width 0", field(2), 0},
        {"width 2^31", field(2), 0x80000000u},
        {"height beyond the frame", field(3), 0x7FFFFFFFu},
        {"depth 5", field(4), 5},
        {"depth 8 without its palette", field(4), 8},
        {"palette of 15", field(8), 15},
        {"transparency beyond the palette", field(9), 17},
        {"profile beyond the frame", field(10), 0xFFFFFFF0u},
        // The rows start on the next page; a profile that reaches past it moves them.
        {"profile longer by a page", field(10), sizeof "not really a profile" + 4096},
        {"pitch", field(14), 5},
        {"pixels elsewhere", field(15), 8192},
        {"pixels within the header", field(15), 0},
    };
    for (const damage& c : cases) {
        std::string frame = good;
        set32(frame, c.offset, c.value);
        file.set(frame);
        std::string failure;
        EXPECT_FALSE(lv::read_decoded_bitmap_frame(file.fd, 1 << 20, failure)) << c.name;
        EXPECT_FALSE(failure.empty()) << c.name;
    }
    // Every length short of the whole, and one byte more.
    for (std::size_t size = 0; size < good.size(); size += size < 200 ? 1 : 97) {
        file.set(good.substr(0, size));
        std::string failure;
        EXPECT_FALSE(lv::read_decoded_bitmap_frame(file.fd, 1 << 20, failure)) << size;
    }
    std::string failure;
    file.set(good + "x");
    EXPECT_FALSE(lv::read_decoded_bitmap_frame(file.fd, 1 << 20, failure));
    // Pixels beyond the limit are refused before they are mapped: 3 rows of 4 bytes make 12.
    file.set(good);
    EXPECT_FALSE(lv::read_decoded_bitmap_frame(file.fd, 11, failure));
    EXPECT_EQ(failure, "the answer's bitmap is larger than its image's declared size allows");
    EXPECT_TRUE(lv::read_decoded_bitmap_frame(file.fd, 12, failure));

    // A size whose rows overflow 64 bits is refused, not wrapped.
    std::string wide = good;
    set32(wide, field(2), 0x7FFFFFFFu);
    set32(wide, field(3), 0x7FFFFFFFu);
    set32(wide, field(4), 32);
    file.set(wide);
    EXPECT_FALSE(lv::read_decoded_bitmap_frame(file.fd, ~std::uint64_t(0), failure));
}

TEST(decoded_bitmap_frame, the_file_gives_its_rows_back_as_they_are_read)
{
    // 24 MB of rows: read in several pieces, the last one shorter.
    const lv::decoded_bitmap_frame_bitmap sent(FreeImage_Allocate(3001, 2000, 32));
    for (unsigned y = 0; y < 2000; ++y)
        for (unsigned x = 0; x < 3001; ++x)
            reinterpret_cast<std::uint32_t*>(FreeImage_GetScanLine(sent.get(), int(y)))[x] = y * 7919u + x;
    const memory_file frame;
    write_frame(sent.get(), frame);
    struct stat status;
    ASSERT_EQ(::fstat(frame.fd, &status), 0);
    const off_t rows_bytes = off_t(FreeImage_GetPitch(sent.get())) * 2000;
    EXPECT_GE(off_t(status.st_blocks) * 512, rows_bytes);

    std::string failure;
    const lv::decoded_bitmap_frame_bitmap got = lv::read_decoded_bitmap_frame(frame.fd, 1u << 30, failure);
    ASSERT_TRUE(got) << failure;
    for (int y = 0; y < 2000; ++y)
        ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(got.get(), y), FreeImage_GetScanLine(sent.get(), y), 3001 * 4), 0)
            << y;
    // The header's page stays; the rows' pages have gone back to the system, the file's size unchanged.
    ASSERT_EQ(::fstat(frame.fd, &status), 0);
    EXPECT_LE(off_t(status.st_blocks) * 512, 2 * 4096);
    EXPECT_EQ(status.st_size, rows_bytes + 4096);
}
