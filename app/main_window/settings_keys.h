/*
 * Ties each stored name to the function that reads its value, the function that writes it and, for
 * some, a function that supplies a default. The small builders such as text, flag and fader fill
 * in these parts for keys of one kind, and the constants below them are what callers hand to
 * read_setting and write_setting, as the Settings dialog does. Everything is constexpr, so a
 * builder has to be defined above the first key that uses it. The strings are the names in the
 * settings file: changing one leaves the value stored under the old name unread.
 */
#pragma once

#include "main_window/settings_values.h"

#include "photoshop/photoshop_settings_keys.h"

#include "lv/foundation/settings_key.h"
#include "lv/image/pixel.h"

#include <QByteArray>
#include <QPolygonF>
#include <QRectF>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// Every settings key of the program, spelled once, with the type its value has and its default: the settings
// owner's table (settings_store.h). The Photoshop area's keys come from photoshop/photoshop_settings_keys.h and
// are listed here with the rest. A key reads through the conversion that checks a stored value
// (settings_values.h) and writes the type the settings file has always held.

template <typename Read, typename Write = Read> using settings_key = lv::settings_key<Read, Write>;
using lv::settings_value_type;

namespace settings_keys {

// Conversions of the plain keys; the checked ones are in settings_values.h.
using lv::flag_from_setting;
using lv::plain_to_setting;
using lv::text_from_setting;
// A value that is missing or cannot be converted comes out as an empty array, so a caller cannot
// tell it from one stored empty.
inline QByteArray bytes_from_setting(const QVariant& value)
{
    return value.toByteArray();
}
// A fader value: nothing when the stored value is not a number.
inline std::optional<float> number_from_setting(const QVariant& value)
{
    // toFloat returns 0 on failure, so only this flag tells a stored 0 from text that is no
    // number: "0" gives 0, "abc" gives nothing. The range is not checked here.
    bool ok = false;
    const float number = value.toFloat(&ok);
    return ok ? std::optional<float>(number) : std::nullopt;
}
// Point radii are stored x 100, as the radius faders show them.
inline QVariant radius_to_setting(const float& radius)
{
    // A radius of 0.025 is stored as 2.5. Another factor would give the radii in existing settings
    // files a different meaning.
    return QVariant(radius * 100.0f);
}
// Wraps the JSON conversion in a QVariant, so that the whole list is one settings value and the
// function has the form a key's writer needs.
inline QVariant chart_colors_to_setting(const std::vector<lv::pixel<4, unsigned char>>& colors)
{
    return QVariant(chart_colors_to_json(colors));
}

using text_key = settings_key<QString>;
using flag_key = settings_key<bool>;
using bytes_key = settings_key<QByteArray>;
using fader_key = settings_key<std::optional<float>, float>;
using colors_key = settings_key<std::vector<lv::pixel<4, unsigned char>>>;

// The default is passed as a function, not as a value: the key stays a compile-time constant, and
// QString values or system folders are produced at run time. Null means the key has no default
// function.
constexpr text_key text(const char* name, QVariant (*absent)() = nullptr)
{
    return lv::text_setting(name, absent);
}
constexpr flag_key flag(const char* name, QVariant (*absent)() = nullptr)
{
    return lv::flag_setting(name, absent);
}
// For values kept as raw bytes. Nothing checks their content on reading, so that is left to the
// code that uses them.
constexpr bytes_key bytes(const char* name)
{
    return {name, &bytes_from_setting, &plain_to_setting<QByteArray>};
}
// Reading gives an optional and writing takes a plain float: a reader has to handle the missing
// number, while a writer must supply one.
constexpr fader_key fader(const char* name)
{
    return {name, &number_from_setting, &plain_to_setting<float>};
}
// Has the same type as a fader key, so the compiler does not notice if the two are mixed up. The
// difference lies in the conversions: a radius written through fader would miss the factor of 100.
constexpr settings_key<std::optional<float>, float> radius(const char* name)
{
    return {name, &point_radius_from_setting, &radius_to_setting};
}
constexpr colors_key colors(const char* name)
{
    return {name, &chart_colors_from_setting, &chart_colors_to_setting};
}
// The polygon goes through its own conversion on reading but is written as a plain QPolygonF.
constexpr settings_key<QPolygonF> quadrilateral(const char* name)
{
    return {name, &chart_quadrilateral_from_setting, &plain_to_setting<QPolygonF>};
}

// Defaults that depend on the system.
inline QVariant pictures_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}
// Differs from pictures_folder by the closing slash: "/home/u/Pictures" becomes
// "/home/u/Pictures/".
inline QVariant pictures_folder_with_separator()
{
    return pictures_folder().toString() + "/";
}
// Names a file inside the folder, not the folder itself, so the directory part of the path is the
// Pictures folder.
inline QVariant save_path_in_pictures()
{
    return pictures_folder().toString() + "/dummy.file";
}
inline QVariant cube_type()
{
    return QStringLiteral("cube");
}
inline QVariant srgb_profile()
{
    return QStringLiteral("srgb");
}
// The default for a flag that counts as set while the settings file has no entry for it.
inline QVariant on()
{
    return true;
}

// The main window's working state, read at start and written at shutdown.
inline constexpr text_key dir_save = text("dir_save", &save_path_in_pictures);
inline constexpr fader_key slider_black_point = fader("slider_black_point");
inline constexpr fader_key slider_white_point = fader("slider_white_point");
// The stored name has this same spelling, and it has to stay so for existing settings files to be
// read.
inline constexpr fader_key slider_constrast = fader("slider_constrast");
inline constexpr fader_key slider_chroma = fader("slider_chroma");
inline constexpr fader_key slider_luminance = fader("slider_luminance");
inline constexpr fader_key slider_gamma = fader("slider_gamma");
inline constexpr fader_key slider_lut_before_after_strength = fader("slider_lut_before_after_strength");
inline constexpr fader_key slider_lut_before_after_blur = fader("slider_lut_before_after_blur");
inline constexpr fader_key slider_factor_hue = fader("slider_factor_hue");
inline constexpr fader_key slider_factor_saturation = fader("slider_factor_saturation");
inline constexpr fader_key slider_factor_brightness = fader("slider_factor_brightness");
// These flags are declared without a default function, unlike settings_reopen further down.
inline constexpr flag_key cb_invert_black_point = flag("cb_invert_black_point");
inline constexpr flag_key cb_invert_white_point = flag("cb_invert_white_point");
inline constexpr flag_key cb_multiply_chroma = flag("cb_multiply_chroma");
inline constexpr flag_key cb_multiply_contrast = flag("cb_multiply_contrast");
inline constexpr flag_key cb_multiply_gamma = flag("cb_multiply_gamma");
inline constexpr flag_key cb_multiply_luminance = flag("cb_multiply_luminance");
inline constexpr flag_key rb_color_chart_after_image = flag("rb_color_chart_after_image");
inline constexpr flag_key rb_color_chart_saved_after_colors = flag("rb_color_chart_saved_after_colors");
inline constexpr flag_key cb_white_balance = flag("cb_white_balance");
inline constexpr flag_key cb_white_balance_keep_full_black_white = flag("cb_white_balance_keep_full_black_white");
inline constexpr flag_key cb_keep_white_black = flag("cb_keep_white_black");
inline constexpr flag_key cb_neutralize_picked_after_colors = flag("cb_neutralize_picked_after_colors");
inline constexpr flag_key cb_keep_grey = flag("cb_keep_grey");
inline constexpr flag_key cb_harmonize_saturation = flag("cb_harmonize_saturation");
inline constexpr flag_key cb_before_after_color_matching = flag("cb_before_after_color_matching");
inline constexpr flag_key bt_image_preview = flag("bt_image_preview");
inline constexpr flag_key bt_image_before = flag("bt_image_before");
inline constexpr flag_key bt_image_after = flag("bt_image_after");
inline constexpr flag_key bt_image_lut = flag("bt_image_lut");
// Spelled out with braces because it is the only rectangle among the keys and has no builder.
// Reading goes through relative_rect_from_setting, writing stores the QRectF as it is.
inline constexpr settings_key<QRectF> rect_before_after{"rect_before_after", &relative_rect_from_setting,
                                                        &plain_to_setting<QRectF>};
inline constexpr text_key combo_color_chart_template = text("combo_color_chart_template");
inline constexpr text_key combo_color_chart_saved_colors = text("combo_color_chart_saved_colors");
// The two radii are stored times 100, unlike the faders above, whose numbers are stored unchanged.
inline constexpr auto slider_color_chart_radius = radius("slider_color_chart_radius");
inline constexpr auto slider_free_color_point_radius = radius("slider_free_color_point_radius");
// The point lists need their own conversion in both directions, since a vector of records is no
// plain settings value.
inline constexpr settings_key<std::vector<color_chart_point_new>> color_chart_points{
    "color_chart_points", &chart_points_from_setting, &chart_points_to_setting};
inline constexpr settings_key<std::vector<free_color_point_new>> free_color_points{
    "free_color_points", &free_points_from_setting, &free_points_to_setting};
// Both colour lists are stored as JSON through chart_colors_to_setting.
inline constexpr colors_key color_chart_colors = colors("color_chart_colors");
inline constexpr colors_key color_chart_colors_not_white_balanced = colors("color_chart_colors_not_white_balanced");
// JSON text; deleted_points_from_json checks it against the point list.
inline constexpr bytes_key color_chart_deleted_points = bytes("color_chart_deleted_points");
inline constexpr text_key color_chart_saved_after_colors_name = text("color_chart_saved_after_colors_name");
// Stored as a plain int, but read through mode_from_setting, not through a bare conversion to a
// number.
inline constexpr settings_key<int> mode{"mode", &mode_from_setting, &plain_to_setting<int>};
inline constexpr auto polygon_color_chart_before = quadrilateral("polygon_color_chart_before");
inline constexpr auto polygon_color_chart_after = quadrilateral("polygon_color_chart_after");
inline constexpr bytes_key window_geometry = bytes("window_geometry");
// With on as its default, a settings file without this entry reads as true.
inline constexpr flag_key settings_reopen = flag("settings_reopen", &on);

// The images: files, the folders of the open dialogs, the Preview's file.
inline constexpr text_key image_before = text("image_before");
inline constexpr text_key image_after = text("image_after");
// The two folder keys start in the Pictures folder, while the image files above have no default
// function.
inline constexpr text_key path_image_before = text("path_image_before", &pictures_folder);
inline constexpr text_key path_image_after = text("path_image_after", &pictures_folder);
inline constexpr text_key settings_file_last_image = text("settings_file_last_image");
// The folder the Preview area's open dialog starts in.
inline constexpr text_key last_image_load_path = text("last_image_load_path", &pictures_folder);

// Colour management, image save and LUT export.
inline constexpr text_key d50_fallback_profile = text("d50_fallback_profile", &srgb_profile);
inline constexpr settings_key<int> settings_jpeg_quality{"settings_jpeg_quality", &jpeg_quality_from_setting,
                                                         &plain_to_setting<int>};
// This default ends in a slash, unlike the folder defaults of the image keys; code that joins a
// file name to it has to allow for that.
inline constexpr text_key last_lut_export_path = text("last_lut_export_path", &pictures_folder_with_separator);
inline constexpr text_key last_lut_export_type = text("last_lut_export_type", &cube_type);

// The Settings dialog; an empty language is the system's.
inline constexpr text_key settings_author = text("settings_author");
// The Settings dialog stores "de" or "en" here.
inline constexpr text_key lang = text("lang");

// Photoshop.
inline constexpr flag_key photoshop_transfer_full_res = photoshop_keys::transfer_full_res;
// Both Photoshop keys are copies of constants from the Photoshop header, so a change of their
// name, conversion or default belongs there.
inline constexpr text_key photoshop_version = photoshop_keys::version;

} // namespace settings_keys
