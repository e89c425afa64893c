/*
 * Checks that multiplying a QImage by a QColor scales each colour channel by the matching
 * component over 255, rounded to nearest, and takes alpha from the colour.
 */
#include "lv/image/image_tint.h"

#include <gtest/gtest.h>

TEST(image_tint, multiplies_each_channel_by_its_colour_component)
{
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(128, 64, 10));
    image.setPixel(2, 0, qRgb(0, 0, 0));
    struct Case
    {
        QColor colour;
        QRgb expected[3];
    };
    const Case cases[] = {
        {QColor(255, 255, 255, 255), {qRgba(255, 255, 255, 255), qRgba(128, 64, 10, 255), qRgba(0, 0, 0, 255)}},
        // 128 * 146 / 255 = 73.3, 64 * 152 / 255 = 38.1, 10 * 148 / 255 = 5.8
        {QColor(146, 152, 148, 255), {qRgba(146, 152, 148, 255), qRgba(73, 38, 6, 255), qRgba(0, 0, 0, 255)}},
        {QColor(255, 0, 255, 128), {qRgba(255, 0, 255, 128), qRgba(128, 0, 10, 128), qRgba(0, 0, 0, 128)}},
    };
    for (const Case& c : cases) {
        const QImage tinted = image * c.colour;
        // The source is RGB32, without alpha, yet the result must be ARGB32 to carry the colour's
        // alpha, 128 in the last case.
        ASSERT_EQ(tinted.format(), QImage::Format_ARGB32);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(tinted.pixel(x, 0), c.expected[x]) << c.colour.name().toStdString() << " " << x;
    }
}
