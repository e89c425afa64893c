#include "main_window/main_window.h"

#include "lv/image/image_simple.h"
#include "lv/widgets/button_custom.h"

#include <gtest/gtest.h>

namespace {

lv::image_unified<lv::image_freeimage> grey_image(int w, int h)
{
    lv::image_unified<lv::image_freeimage> image(w, h, true);
    const lv::image_access_argb32 view = image.image.to_image_access_argb32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            view.at(x, y) =
                lv::pixel_argb(0xff000000u | std::uint32_t(x % 256) << 16 | std::uint32_t(y % 256) << 8 | 90u);
    return image;
}

TEST(main_window_engine, factors_without_a_window_are_one)
{
    ASSERT_EQ(MainWindow::instance_, nullptr);
    const pixel_difference_factors f = MainWindow::read_pixel_difference_factors();
    EXPECT_EQ(f.hue, 1.0f);
    EXPECT_EQ(f.saturation, 1.0f);
    EXPECT_EQ(f.brightness, 1.0f);
}

TEST(main_window_engine, radii_warning_label_and_log_conversion)
{
    MainWindow window;
    for (int image : {-1, 0, 1, 2}) {
        EXPECT_EQ(window.color_chart_point_radius(image), 1.0f);
        EXPECT_EQ(window.free_color_point_radius(image), 1.0f);
    }
    window.image_before = grey_image(300, 200);
    window.image_after = grey_image(600, 400);
    EXPECT_FLOAT_EQ(window.free_color_point_radius(2), 8.0f);
    EXPECT_FLOAT_EQ(window.free_color_point_radius(1), 4.0f);
    window.bt_image_before->setChecked(true);
    EXPECT_FLOAT_EQ(window.free_color_point_radius(0), 4.0f);
    // The default quadrilaterals span the middle half of the image: 2 % of half the shorter side.
    EXPECT_FLOAT_EQ(window.color_chart_point_radius(2), 4.0f);
    EXPECT_FLOAT_EQ(window.color_chart_point_radius(0), 2.0f);

    // Pixel Difference with different sizes shows the warning and leaves the identity.
    window.mode = 0;
    window.calc_before_after_lut(window.image_before.image.to_image_access_argb32(), window.lut_before_after);
    EXPECT_FALSE(window.label_resolution_warning->isHidden());
    EXPECT_FLOAT_EQ(window.lut_before_after.at(31, 0, 0).red, 255.0f);
    window.image_after = grey_image(300, 200);
    window.calc_before_after_lut(window.image_before.image.to_image_access_argb32(), window.lut_before_after);
    EXPECT_TRUE(window.label_resolution_warning->isHidden());

    // The panel starts at 0..255; black and white points at 16..235 stretch the range.
    window.slider_black_point->set_value(16);
    window.slider_white_point->set_value(235);
    window.calc_lut_general(false);
    EXPECT_EQ(window.lut_general.at(0, 0, 0).red, 0.0f);
    EXPECT_EQ(window.lut_general.at(31, 31, 31).red, 65535.0f);
    EXPECT_LT(window.lut_general.at(8, 8, 8).red, 8 / 31.0f * 65535.0f - 1000.0f);
    window.slider_black_point->set_value(0);
    window.slider_white_point->set_value(255);
    window.calc_lut_general(false);
    EXPECT_NEAR(window.lut_general.at(16, 16, 16).red, 16 / 31.0f * 65535.0f, 4.0f);
}

} // namespace
