#include "lv/image/image_declared_size.h"
#include "lv/image/image_simple.h"

#include "forged_jpeg.h"
#include "process_memory.h"
#include "test_support.h"

#include <FreeImage.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>

namespace {

struct unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

// The most memory the load of path took at once besides what the program held before it.
std::int64_t peak_of_load(const QString& path, lv::image_unified<lv::image_freeimage>& loaded, bool& ok)
{
    process_memory::reset_peak();
    const std::int64_t before = process_memory::held_bytes();
    std::cout.setstate(std::ios::failbit);
    testing::internal::CaptureStderr();
    ok = loaded.load(path, false, false, true);
    testing::internal::GetCapturedStderr();
    std::cout.clear();
    return process_memory::peak_bytes() - before;
}

} // namespace

// A file whose bitmap would not fit is refused before anything reaches the allocator. A decoder that tried would
// get no block of its size in this program either (larger blocks than 8 GiB are refused, not made).
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=8192";
}

TEST(image_load_peak, a_50_megapixel_jpeg_loads_in_little_more_than_its_32_bit_image)
{
    if (!process_memory::reset_peak())
        GTEST_SKIP() << "the memory peak cannot be measured here";
    // 8192 x 6144 pixels: 151 MB at 24 bits, 201 MB at 32. Decoding at 24 bits and widening into a second bitmap
    // (the old road) peaks at their sum; decoding straight into 32 bits needs the 32-bit image alone.
    const int w = 8192, h = 6144;
    QTemporaryDir dir;
    const QString path = dir.filePath("fifty.jpg");
    {
        lv::image_freeimage::init();
        std::unique_ptr<FIBITMAP, unload> rgb(FreeImage_Allocate(w, h, 24));
        ASSERT_TRUE(rgb);
        for (int y = 0; y < h; ++y) {
            BYTE* row = FreeImage_GetScanLine(rgb.get(), y);
            for (int x = 0; x < w; ++x, row += 3) {
                row[0] = BYTE(x >> 5);
                row[1] = BYTE(y >> 5);
                row[2] = BYTE((x + y) >> 6);
            }
        }
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, rgb.get(), path.toUtf8().constData(), 90));
    }
    lv::image_unified<lv::image_freeimage> loaded;
    bool ok = false;
    const std::int64_t peak = peak_of_load(path, loaded, ok);
    ASSERT_TRUE(ok);
    const std::int64_t image_bytes = std::int64_t(w) * h * 4;
    EXPECT_EQ(loaded.image.size(), image_bytes);
    EXPECT_LE(peak, image_bytes + image_bytes / 10) << "peak " << peak / (1024 * 1024) << " MiB";
    std::cout << "peak memory of the load: " << peak / (1024 * 1024) << " MiB for a " << image_bytes / (1024 * 1024)
              << " MiB image" << std::endl;
}

// Hand-made arithmetic-coded files whose few bytes declare a huge image: one is refused before any allocation, with
// its size named; the other, progressive, takes what the size rule counts for it (its bitmap and libjpeg's
// coefficients of the whole image), so a machine short of that refuses it.
TEST(image_load_peak, a_few_bytes_claim_no_more_memory_than_the_size_rule_counts)
{
    if (!process_memory::reset_peak())
        GTEST_SKIP() << "the memory peak cannot be measured here";
    lv::image_freeimage::init();
    QTemporaryDir dir;
    using forged_jpeg::layout;
    struct forged_case
    {
        const char* name;
        std::string file;
        const char* size;
    };
    const forged_case cases[] = {
        {"tiny.jpg", forged_jpeg::arithmetic(layout::sequential, 65500, 65500, 1, 313), "65500 x 65500"},
        {"progressive.jpg", forged_jpeg::arithmetic(layout::progressive, 16000, 16000, 3, 403), "16000 x 16000"},
    };
    for (const forged_case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        write_file(path, QByteArray(c.file.data(), int(c.file.size())));
        const auto* data = reinterpret_cast<const unsigned char*>(c.file.data());
        const auto declared = lv::read_image_declared_size(FIF_JPEG, data, c.file.size());
        ASSERT_TRUE(declared);
        const std::uint64_t needed =
            lv::image_load_memory_bytes(*declared, lv::image_decoding::in_program, c.file.size());
        const std::string refusal =
            lv::image_declared_size_refusal(FIF_JPEG, data, c.file.size(), lv::image_decoding::in_program,
                                            lv::available_memory_bytes())
                .toStdString();

        lv::image_unified<lv::image_freeimage> loaded;
        bool ok = false;
        const std::int64_t peak = peak_of_load(path, loaded, ok);
        std::cout << c.name << ": peak memory " << peak / (1024 * 1024) << " MiB, the rule counts "
                  << needed / (1024 * 1024) << " MiB" << std::endl;
        if (!refusal.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_NE(loaded.image.load_error().toStdString().find(c.size), std::string::npos)
                << loaded.image.load_error().toStdString();
            EXPECT_LT(peak, 4 << 20);
            continue;
        }
        ASSERT_TRUE(ok) << loaded.image.load_error().toStdString();
        // libjpeg's pools and row buffers come on top: a few megabytes.
        EXPECT_LE(std::uint64_t(peak), needed + needed / 50);
        // Given less memory than the load took, the rule refuses it.
        const QString short_of_memory = lv::image_declared_size_refusal(
            FIF_JPEG, data, c.file.size(), lv::image_decoding::in_program, std::uint64_t(peak - peak / 50));
        EXPECT_TRUE(short_of_memory.startsWith(QString("The image is %1 pixels; it needs").arg(c.size)))
            << short_of_memory.toStdString();
    }
}
