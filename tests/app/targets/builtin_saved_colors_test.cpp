/*
 * Holds the built-in saved-colour files to three yardsticks. A table describes the charts,
 * styles_of turns a row into its style names, and prefix and style together give a resource path
 * under one shared folder. The first test parses the file at each such path and checks counts,
 * ranges and thumbnail. The second compares one file's colours with values converted by Little
 * CMS, and the third compares point positions with the chart templates. The tests share constant
 * data alone, so their order does not matter.
 */
#include "targets/saved_colors_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "test_support.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>

namespace {

// The built-in charts: entry-name prefix, entries, points per entry, white-balance points, and the built-in
// template of the same layout.
struct chart_row
{
    const char* name;
    int entries;
    int points;
    int white_balance;
    const char* template_file;
};

// The entries add up to the 399 files expected below: eleven charts with 36 styles give 396, the
// classic chart adds 2 and the SG chart 1. A new row therefore changes that number too.
const chart_row chart_table[] = {
    {"Checker Classic", 2, 24, 6, "Calibrite X-Rite ColorChecker Classic.cct"},
    {"Checker Pass", 36, 32, 6, "Calibrite X-Rite ColorChecker Passport.cct"},
    {"Checker SG", 1, 140, 59, "Calibrite X-Rite ColorChecker Digital SG.cct"},
    {"Checker Vid Pass", 36, 21, 9, "Calibrite X-Rite ColorChecker Video Passport.cct"},
    {"Checker Video", 36, 28, 10, "Calibrite X-Rite ColorChecker Video.cct"},
    {"Color Chart 13", 36, 17, 3, "Color Chart 13.cct"},
    {"DSC OneShot", 36, 13, 3, "DSC Labs SMPTE OneShot Plus.cct"},
    {"Gray Scale 13", 36, 20, 20, "Gray Scale 13.cct"},
    {"Kustom Bal", 36, 18, 6, "DGK Kustom Balance.cct"},
    {"Spyder 24", 36, 24, 6, "Datacolor SpyderCheckr 24.cct"},
    {"Spyder 48", 36, 39, 6, "Datacolor SpyderCheckr 48.cct"},
    {"Spyder Photo", 36, 39, 6, "Datacolor SpyderCheckr Photo.cct"},
    {"YxyMaster", 36, 38, 21, "Hartblei HCam YxyMaster.cct"},
};

// Rows with 36 entries use this whole list, so its length has to stay 36. The texts are the exact
// middle part of the file names, capitals and spacing included.
const QStringList all_styles{
    "ALEXA - ARRI 709",
    "ALEXA - Classic 709",
    "ALEXA - Commercial",
    "ALEXA - LCC 709",
    "ALEXA - Landscape",
    "ALEXA - Multicam ARRI 709",
    "ALEXA - Multicam LogC",
    "ALEXA - TV neutral",
    "ALEXA - TV warm",
    "ALEXA - Vibrant",
    "Blackmagic - ExtVideo",
    "Blackmagic - Film",
    "Blackmagic - Video",
    "Canon C70 - BT709 Standard",
    "Canon C70 - EOS Neutral",
    "Canon C70 - EOS Standard",
    "Canon C70 - Log2",
    "Canon C70 - Log3",
    "Canon C70 - Rec709",
    "DRAGON REC709 - REDgamma4",
    "DRAGON REC709 - REDlogFilm",
    "DRAGONcolor2 - REDgamma4",
    "DRAGONcolor2 - REDlogFilm",
    "Fuji - Astia",
    "Fuji - Classic Chrome",
    "Fuji - Classic Negativ",
    "Fuji - Eterna",
    "Fuji - Eterna Bleach Bypass",
    "Fuji - FLog",
    "Fuji - Pro Neg High",
    "Fuji - Pro Neg Standard",
    "Fuji - Provia",
    "Fuji - Velvia",
    "Neutral - Natural",
    "Neutral - Spectrometer",
    "iPhone - Video Mode",
};

// Chooses by the entry count alone: 36 gives the full list, 2 the two neutral styles, and any
// other number just the spectrometer style. The result is not empty for any row, which the layout
// test relies on when it calls back().
QStringList styles_of(const chart_row& row)
{
    if (row.entries == 36)
        return all_styles;
    if (row.entries == 2)
        return {"Neutral - Natural", "Neutral - Spectrometer"};
    return {"Neutral - Spectrometer"};
}

const QString folder = QStringLiteral(":/color_chart_saved_colors");

} // namespace

TEST(builtin_saved_colors, the_399_entries_match_the_table)
{
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 399);
    QSet<QString> expected;
    for (const chart_row& row : chart_table)
        for (const QString& style : styles_of(row))
            expected.insert(QStringLiteral("%1 - %2.ccsc").arg(QLatin1String(row.name), style));
    // A set drops duplicates, so a size of 399 also shows that no two rows build the same file
    // name.
    ASSERT_EQ(expected.size(), 399);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), expected);

    for (const chart_row& row : chart_table) {
        for (const QString& style : styles_of(row)) {
            const QString file = QStringLiteral("%1/%2 - %3.ccsc").arg(folder, QLatin1String(row.name), style);
            const QByteArray bytes = read_file(file);
            QStringList warnings;
            const color_chart_saved_colors_record e = parse_saved_colors(bytes, style, &warnings);
            ASSERT_TRUE(e.read_error.isEmpty()) << file.toStdString();
            EXPECT_TRUE(warnings.isEmpty()) << file.toStdString();
            ASSERT_EQ(int(e.points.size()), row.points) << file.toStdString();
            EXPECT_EQ(e.colors.size(), e.points.size()) << file.toStdString();
            EXPECT_EQ(e.radius, 2.0f);
            int white_balance = 0;
            for (const color_chart_point_new& p : e.points) {
                white_balance += p.white_balance ? 1 : 0;
                // The bounds are strict: a point exactly on 0 or 1 fails, and so does a NaN,
                // because comparisons with it are false.
                EXPECT_TRUE(p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f) << file.toStdString();
            }
            EXPECT_EQ(white_balance, row.white_balance) << file.toStdString();
            // The older point key of the built-in files is there (and not read).
            EXPECT_TRUE(bytes.contains("\"factor_color\": 1")) << file.toStdString();
            ASSERT_TRUE(saved_colors_thumbnail_is_jpeg(e.image_after)) << file.toStdString();
            QBuffer buffer;
            buffer.setData(e.image_after);
            // The reader opens the buffer itself and takes the size from the JPEG header, so the
            // picture need not be decoded. Testing the longer side accepts both orientations: 800
            // by 600 passes, and so does 600 by 800.
            QImageReader reader(&buffer, "JPG");
            const QSize size = reader.size();
            EXPECT_EQ(std::max(size.width(), size.height()), 800) << file.toStdString();
        }
    }
}

TEST(builtin_saved_colors, spectrometer_classic_is_the_srgb_of_the_published_values)
{
    // The chart maker's CIELAB (D50) values of dark skin, foliage, orange, white and black, turned into sRGB by
    // Little CMS (relative colorimetric) as the independent reference.
    const struct
    {
        // Position in the chart's 24 points, counted from 0, so 23 is the last patch.
        int index;
        cmsCIELab lab;
    } cases[] = {{0, {37.54, 14.37, 14.92}},
                 {3, {43.46, -12.74, 22.72}},
                 {6, {62.73, 35.83, 56.50}},
                 {18, {95.19, -1.03, 2.93}},
                 {23, {20.64, 0.07, -0.46}}};
    // A null white point means D50 to Little CMS, the same white the values above refer to.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // With the double formats, Lab goes in as plain numbers such as 37.54 and RGB comes out on a
    // scale of 0 to 1, hence the factor 255 below.
    cmsHTRANSFORM transform =
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    ASSERT_NE(transform, nullptr);
    const color_chart_saved_colors_record e =
        parse_saved_colors(read_file(folder + "/Checker Classic - Neutral - Spectrometer.ccsc"), "s");
    ASSERT_EQ(e.colors.size(), 24u);
    for (const auto& c : cases) {
        double out[3] = {0, 0, 0};
        cmsDoTransform(transform, &c.lab, out, 1);
        // The saved colour is stored blue first: channel 0, the red from Little CMS, is compared
        // with c[2], and channel 2, the blue, with c[0]. A difference of up to 1.5 steps out of
        // 255 passes.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(e.colors[std::size_t(c.index)].c[2 - channel], out[channel] * 255.0, 1.5)
                << "patch " << c.index << " channel " << channel;
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}

// The saved colours and the chart templates describe the same layouts: where the templates are built in, each
// chart's points must lie where the template's do.
TEST(builtin_saved_colors, layouts_match_the_built_in_templates)
{
    if (!QDir(QStringLiteral(":/color_charts")).exists())
        GTEST_SKIP() << "no built-in chart templates in this build";
    for (const chart_row& row : chart_table) {
        const QByteArray template_bytes = read_file(QStringLiteral(":/color_charts/") + row.template_file);
        ASSERT_FALSE(template_bytes.isEmpty()) << row.template_file;
        // A missing "points" key reads as an empty array here, which the size comparison below
        // catches as long as the saved file has points.
        const QJsonArray template_points = QJsonDocument::fromJson(template_bytes).object()["points"].toArray();
        // One file stands for each chart: back() is "iPhone - Video Mode" for the charts with 36
        // styles and "Neutral - Spectrometer" for the other two.
        const QString file =
            QStringLiteral("%1/%2 - %3.ccsc").arg(folder, QLatin1String(row.name), styles_of(row).back());
        const color_chart_saved_colors_record e = parse_saved_colors(read_file(file), "t");
        ASSERT_EQ(template_points.size(), int(e.points.size())) << row.template_file;
        for (int i = 0; i < template_points.size(); ++i) {
            const QJsonObject p = template_points[i].toObject();
            // Both are the same single-precision numbers, computed from the same geometry.
            EXPECT_EQ(float(p["x"].toDouble()), e.points[std::size_t(i)].x) << row.template_file << " point " << i;
            EXPECT_EQ(float(p["y"].toDouble()), e.points[std::size_t(i)].y) << row.template_file << " point " << i;
            EXPECT_EQ(p["white_balance"].toBool(), e.points[std::size_t(i)].white_balance)
                << row.template_file << " point " << i;
        }
    }
}
