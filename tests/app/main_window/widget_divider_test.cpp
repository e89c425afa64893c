/*
 * Renders the divider into a white image and checks each pixel: black in the top row, white below.
 */
#include "main_window/widget_divider.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(widget_divider, draws_one_line_along_its_top_edge)
{
    widget_divider divider;
    EXPECT_STREQ(divider.metaObject()->className(), "widget_divider");
    divider.resize(40, 5);
    QImage image(divider.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Empty render flags leave out the widget's background, so the white fill shows wherever
    // nothing is painted.
    divider.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const QRgb pen = QColor(Qt::black).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), y == 0 ? pen : QColor(Qt::white).rgb()) << x << " " << y;
}

} // namespace
