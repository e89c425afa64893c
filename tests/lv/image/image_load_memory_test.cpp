#include "lv/image/image_simple.h"

#include <FreeImage.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Under AddressSanitizer this program has an allocation limit: a block of more than 40 MiB is refused (malloc returns
// null), as the system would refuse it on a machine short of memory.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=40";
}

namespace {

struct unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

} // namespace

TEST(image_load_memory, a_bitmap_that_cannot_be_widened_fails_the_load_with_its_reason)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the allocation limit needs AddressSanitizer";
#endif
    // 4000 x 3000 at 24 bits (36 MB) decodes; at 32 bits (48 MB) it no longer fits.
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.bmp");
    {
        lv::image_freeimage::init();
        std::unique_ptr<FIBITMAP, unload> rgb(FreeImage_Allocate(4000, 3000, 24));
        ASSERT_TRUE(rgb);
        ASSERT_TRUE(FreeImage_Save(FIF_BMP, rgb.get(), path.toUtf8().constData(), 0));
    }
    lv::image_unified<lv::image_freeimage> loaded;
    testing::internal::CaptureStderr();
    const bool ok = loaded.load(path, false, false, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(bool(loaded.image));
    EXPECT_EQ(loaded.image.load_error(), "Not enough memory for 4000 x 3000 pixels at 32 bits.");
    EXPECT_NE(err.find("Can't load " + path.toStdString() + ". Not enough memory"), std::string::npos) << err;
}
