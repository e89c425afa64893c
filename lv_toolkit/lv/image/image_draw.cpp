// Drawing into images on the caller's thread: plain and anti-aliased lines, paths and filled
// polygons. Everything is clipped to the image; nothing outside its pixels is written.

#include "lv/image/clip_line.h"
#include "lv/image/image_operation_support.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace lv {

namespace {

// Truncation towards zero of a coordinate computed in floating point, kept far inside the int
// range so that differences of two coordinates still fit an int.
template <typename Real> int truncate_coordinate(Real v)
{
    constexpr Real limit = Real(1 << 30);
    return int(std::max(-limit, std::min(v, limit)));
}

// Walks the rows of the polygon (edges from each point to the one before it, the first point's
// predecessor being the last) and calls visit(y, start, end) for the even-odd spans of each row
// inside the image, start <= x < end. Returns the number of pixels visited.
template <typename Visit>
std::int64_t scan_spans(const point_2d* points, std::size_t n, int width, int height, std::vector<int>& crossings,
                        Visit visit)
{
    if (n == 0 || width <= 0 || height <= 0)
        return 0;
    int low = points[0].y;
    int high = points[0].y;
    for (std::size_t i = 1; i < n; ++i) {
        low = std::min(low, points[i].y);
        high = std::max(high, points[i].y);
    }
    std::int64_t visited = 0;
    for (int y = std::max(low, 0); y <= std::min(high, height - 1); ++y) {
        crossings.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const point_2d& p = points[i];
            const point_2d& previous = points[i == 0 ? n - 1 : i - 1];
            if ((p.y < y && y <= previous.y) || (previous.y < y && y <= p.y)) {
                // In double: the differences of arbitrary ints do not fit an int.
                const double x = double(p.x) + (double(previous.x) - double(p.x)) *
                                                   ((double(y) - double(p.y)) / (double(previous.y) - double(p.y)));
                crossings.push_back(truncate_coordinate(x));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            int start = crossings[k];
            int end = crossings[k + 1];
            if (start >= width)
                break;
            if (end <= 0)
                continue;
            start = std::max(start, 0);
            end = std::min(end, width);
            visit(y, start, end);
            visited += end - start;
        }
    }
    return visited;
}

// Makes the image's pixels writable and refuses what the drawing cannot address: FreeImage
// bitmaps other than 32 bits fail the pixel accessor's assertion, before anything is written.
template <typename Impl> void prepare_drawing(image_unified<Impl>& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        image.image.get(0, 0);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        if (image.image.depth() != 32)
            detail::refuse_bytes_per_pixel("draw", "4");
    detail::detach_pixels(image);
}

template <typename Pixel> Pixel& pixel_at(const detail::pixel_rows& rows, int x, int y)
{
    return reinterpret_cast<Pixel*>(rows.first + std::int64_t(y) * rows.stride)[x];
}

} // namespace

bool clip_line(int& x0, int& y0, int& x1, int& y1, int x_max, int y_max)
{
    if (x_max < 0 || y_max < 0)
        return true;
    auto outcode = [&](int x, int y) {
        int code = x < 0 ? 1 : (x > x_max ? 2 : 0);
        code += y < 0 ? 4 : (y > y_max ? 8 : 0);
        return code;
    };
    int code0 = outcode(x0, y0);
    int code1 = outcode(x1, y1);
    // Each move puts an end point on a border; two per end point settle any line.
    for (int move = 0; move < 8; ++move) {
        if ((code0 | code1) == 0)
            return false;
        if ((code0 & code1) != 0)
            return true;
        const bool first = code0 != 0;
        const int code = first ? code0 : code1;
        const float fx0 = float(x0);
        const float fy0 = float(y0);
        const float fx1 = float(x1);
        const float fy1 = float(y1);
        float x = 0.0f;
        float y = 0.0f;
        if (code & 8) {
            y = float(y_max);
            x = fx0 + (float(y_max) - fy0) * (fx1 - fx0) / (fy1 - fy0);
        } else if (code & 4) {
            y = 0.0f;
            x = fx0 + (-fy0) * (fx1 - fx0) / (fy1 - fy0);
        } else if (code & 2) {
            x = float(x_max);
            y = fy0 + (fy1 - fy0) * (float(x_max) - fx0) / (fx1 - fx0);
        } else {
            x = 0.0f;
            y = fy0 + (fy1 - fy0) * (-fx0) / (fx1 - fx0);
        }
        if (first) {
            x0 = truncate_coordinate(x);
            y0 = truncate_coordinate(y);
            code0 = outcode(x0, y0);
        } else {
            x1 = truncate_coordinate(x);
            y1 = truncate_coordinate(y);
            code1 = outcode(x1, y1);
        }
    }
    return true;
}

template <typename Impl> void image_unified<Impl>::draw_line(int x0, int y0, int x1, int y1, pixel_type color)
{
    if (clip_line(x0, y0, x1, y1, width() - 1, height() - 1))
        return;
    prepare_drawing(*this);
    const detail::pixel_rows rows = detail::rows_of(image);
    // Bresenham's integer line; the pixels chosen depend on the direction of drawing.
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x1 > x0 ? 1 : -1;
    const int sy = y1 > y0 ? 1 : -1;
    int e = dx - dy;
    for (;;) {
        pixel_at<pixel_type>(rows, x0, y0) = color;
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * e;
        if (e2 >= -dy) {
            e -= dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            e += dx;
            y0 += sy;
        }
    }
}

template <typename Impl>
void image_unified<Impl>::draw_line(int x0, int y0, int x1, int y1, pixel_type color, float thickness, float hardness)
{
    detail::require_finite("draw_line", "thickness", thickness);
    detail::require_finite("draw_line", "hardness", hardness);
    if (clip_line(x0, y0, x1, y1, width() - 1, height() - 1))
        return;
    prepare_drawing(*this);
    const detail::pixel_rows rows = detail::rows_of(image);
    if (x0 == x1 && y0 == y1) {
        pixel_at<pixel_type>(rows, x0, y0) = color;
        return;
    }

    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const std::int64_t q = std::int64_t(dx) * dx + std::int64_t(dy) * dy;
    const float length = float(std::sqrt(double(q)));
    const float ux = (float(dx) / length) * thickness;
    const float uy = (float(dy) / length) * thickness;
    const float fx0 = float(x0);
    const float fy0 = float(y0);
    const float fx1 = float(x1);
    const float fy1 = float(y1);
    // The rectangle one thickness beyond each end and to either side of the line.
    const point_2d corners[4] = {
        {truncate_coordinate(uy + fx0 - ux), truncate_coordinate(fy0 - ux - uy)},
        {truncate_coordinate(uy + fx1 + ux), truncate_coordinate(fy1 - ux + uy)},
        {truncate_coordinate(fx1 - uy + ux), truncate_coordinate(fy1 + ux + uy)},
        {truncate_coordinate(fx0 - uy - ux), truncate_coordinate(ux + fy0 - uy)},
    };

    const auto* colour_bytes = reinterpret_cast<const unsigned char*>(&color);
    constexpr int channels = int(sizeof(pixel_type));
    std::vector<int> crossings;
    crossings.reserve(8);
    scan_spans(corners, 4, width(), height(), crossings, [&](int y, int start, int end) {
        for (int x = start; x < end; ++x) {
            // The closest point of the segment; beyond an end it is that end, which rounds the ends.
            const std::int64_t along = std::int64_t(x - x0) * dx + std::int64_t(y - y0) * dy;
            const float t = float(along) / float(q);
            int cx = x0;
            int cy = y0;
            if (t > 1.0f) {
                cx = x1;
                cy = y1;
            } else if (!(t < 0.0f)) {
                cx = int(t * float(dx) + fx0);
                cy = int(t * float(dy) + fy0);
            }
            const std::int64_t square = std::int64_t(x - cx) * (x - cx) + std::int64_t(y - cy) * (y - cy);
            const float distance = float(std::sqrt(double(square)));
            float g = distance / thickness - 0.5f * hardness;
            g = g > 0.0f ? g / (1.0f - hardness) : g / 1.0f;
            // A quotient that is infinite, undefined or beyond the int range weighs 0: the
            // solid colour, as for a hardness of 1 or a thickness of 0.
            const float scaled = g * 1024.0f;
            const int weight = scaled > -2147483648.0f && scaled < 2147483648.0f ? std::clamp(int(scaled), 0, 1024) : 0;
            auto* target = reinterpret_cast<unsigned char*>(&pixel_at<pixel_type>(rows, x, y));
            for (int j = 0; j < channels; ++j)
                target[j] = static_cast<unsigned char>(
                    (unsigned(target[j]) * unsigned(weight) + unsigned(colour_bytes[j]) * unsigned(1024 - weight)) >>
                    10);
        }
    });
}

template <typename Impl>
void image_unified<Impl>::draw_path(const std::vector<point_2d>& points, pixel_type color, float thickness,
                                    float hardness, bool closed)
{
    const std::size_t n = points.size();
    if (n < 2)
        return;
    for (std::size_t i = 1; i < n; ++i)
        draw_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, color, thickness, hardness);
    if (closed)
        draw_line(points[n - 1].x, points[n - 1].y, points[0].x, points[0].y, color, thickness, hardness);
}

template <typename Impl>
int image_unified<Impl>::draw_polygon(const std::vector<point_2d>& points, pixel_type color, bool alpha_only)
{
    if (points.empty())
        return 0;
    prepare_drawing(*this);
    const detail::pixel_rows rows = detail::rows_of(image);
    // Only the four-byte kinds have an alpha byte to set alone.
    const bool alpha = alpha_only && sizeof(pixel_type) == 4;
    const unsigned char alpha_value = reinterpret_cast<const unsigned char*>(&color)[sizeof(pixel_type) - 1];
    std::vector<int> crossings;
    crossings.reserve(points.size());
    const std::int64_t set =
        scan_spans(points.data(), points.size(), width(), height(), crossings, [&](int y, int start, int end) {
            pixel_type* row = &pixel_at<pixel_type>(rows, 0, y);
            if (alpha)
                for (int x = start; x < end; ++x)
                    reinterpret_cast<unsigned char*>(row + x)[sizeof(pixel_type) - 1] = alpha_value;
            else
                std::fill(row + start, row + end, color);
        });
    return int(std::min<std::int64_t>(set, INT_MAX));
}

#define LV_IMAGE_DRAW(Impl)                                                                                            \
    template void image_unified<Impl>::draw_line(int, int, int, int, pixel_type);                                      \
    template void image_unified<Impl>::draw_line(int, int, int, int, pixel_type, float, float);                        \
    template void image_unified<Impl>::draw_path(const std::vector<point_2d>&, pixel_type, float, float, bool);        \
    template int image_unified<Impl>::draw_polygon(const std::vector<point_2d>&, pixel_type, bool);

using simple_1 = image_simple<1, unsigned char>;
using simple_3 = image_simple<3, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;
LV_IMAGE_DRAW(image_freeimage)
LV_IMAGE_DRAW(image_crossbreed)
LV_IMAGE_DRAW(simple_1)
LV_IMAGE_DRAW(simple_3)
LV_IMAGE_DRAW(simple_4)

} // namespace lv
