/*
 * Paints the histogram widget off screen and judges it by single pixels and by the frame rectangle
 * it hands to paint_callback. The render helper sends the widget through its own paint path into
 * an image, so the guides, the fill and the area outside the frame can be told apart. The frame
 * arithmetic is also checked without a widget, and a callback that throws must not let its
 * exception out.
 */
#include "lv/views/histogram.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr QRgb fill = 0xFF242424; // rgb(36,36,36)

QImage render(lv::histogram& h)
{
    QImage image(h.size(), QImage::Format_ARGB32);
    // Opaque black differs from fill, so a pixel the widget leaves alone can be recognised.
    image.fill(0xFF000000);
    h.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    return image;
}

TEST(histogram, frame_geometry_of_the_main_window_histogram)
{
    lv::histogram h(nullptr);
    h.resize(298, 70);
    std::optional<QRect> frame;
    h.paint_callback = [&frame](QPainter&, QRect f) { frame = f; };
    const QImage image = render(h);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, QRect(5, 0, 283, 65));
    EXPECT_EQ(frame->bottomRight(), QPoint(287, 64));

    // Guides at 8-bit levels 128, 16 and 235, each an antialiased 1 px line centred on its x.
    for (const int x : {146, 22, 264}) {
        EXPECT_NE(image.pixel(x, 12), fill) << x;
        EXPECT_EQ(image.pixel(x + 3, 12), fill) << x;
    }
    // Middle line at y = 32 spans the frame.
    for (const int x : {40, 200})
        EXPECT_NE(image.pixel(x, 32), fill) << x;
    EXPECT_EQ(image.pixel(40, 40), fill);
    EXPECT_EQ(image.pixel(295, 32), 0xFF000000u); // right of the frame nothing is drawn
}

TEST(histogram, table_of_frames)
{
    // The frame starts at x = 5 and is 15 narrower and 5 lower than the widget: 100 x 40 gives 85
    // x 35.
    const struct
    {
        QSize size;
        QRect frame;
    } cases[] = {
        {QSize(298, 70), QRect(5, 0, 283, 65)},
        {QSize(100, 40), QRect(5, 0, 85, 35)},
        {QSize(16, 5), QRect(5, 0, 1, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lv::histogram::frame_rect(c.size.width(), c.size.height()), c.frame) << c.size.width();
}

TEST(histogram, tiny_widget_and_throwing_hook_paint_safely)
{
    lv::histogram h(nullptr);
    h.resize(3, 2);
    // An int is no std::exception, so a handler for that type alone would not catch it.
    h.paint_callback = [](QPainter&, QRect) { throw 1; };
    EXPECT_NO_THROW(render(h));
}

} // namespace
