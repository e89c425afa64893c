#pragma once

#include "engine/color_chart_point_new.h"
#include "engine/free_color_point_new.h"

#include "lv/image/pixel.h"

#include <QByteArray>
#include <QPolygonF>
#include <QRectF>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <vector>

// Settings values as the main window applies them. The store is outside input (edited by hand, written by
// another release): each function turns a stored value into one the window can use, or says there is none.

// The chart quadrilateral: exactly four finite points inside 0..1, else the start square
// (default_chart_quadrilateral of the colour targets).
QPolygonF chart_quadrilateral_from_setting(const QVariant& value);

// The mode: 0, 1 or 2; anything else (another number, text, nothing) is 1 (Color Chart).
int mode_from_setting(const QVariant& value);

// The compared area of Pixel Difference mode, fractions of the image: clamped into 0..1; a value that is not a
// rectangle, not finite or empty inside the image gives the whole image (0, 0, 1, 1).
QRectF relative_rect_from_setting(const QVariant& value);

// A point radius stored x 100: the radius (value / 100) limited to the point radius fader's range
// 0.5 .. 10; nothing for a value that is not a finite number.
std::optional<float> point_radius_from_setting(const QVariant& value);

// The deleted chart points, in deletion order, each the index at the moment of its deletion: the JSON array's
// numbers rounded to the nearest integer (halves away from zero), kept when they name a point of the list as it
// was then (point_count points remain after all deletions); invalid JSON gives an empty list.
std::vector<std::size_t> deleted_points_from_json(const QByteArray& json, std::size_t point_count);
QByteArray deleted_points_to_json(const std::vector<std::size_t>& indices);

// Chart colours (bytes blue, green, red, alpha) as JSON text: [[red, green, blue, alpha], ...].
QByteArray chart_colors_to_json(const std::vector<lv::pixel<4, unsigned char>>& colors);
// The stored JSON text read back: the elements that are arrays, each channel clamped to 0..255, at most
// saved_colors_max_points of them; invalid JSON gives none.
std::vector<lv::pixel<4, unsigned char>> chart_colors_from_setting(const QVariant& value);

// Stored point lists: the current records, or, when those give no point, the older records converted.
// Points whose positions are not finite fractions 0..1 are dropped; factors that are not finite become 1.
std::vector<color_chart_point_new> chart_points_from_setting(const QVariant& value);
std::vector<free_color_point_new> free_points_from_setting(const QVariant& value);
QVariant chart_points_to_setting(const std::vector<color_chart_point_new>& points);
QVariant free_points_to_setting(const std::vector<free_color_point_new>& points);

// The JPEG quality of the image save: 1..100, else 95.
int jpeg_quality_from_setting(const QVariant& value);
