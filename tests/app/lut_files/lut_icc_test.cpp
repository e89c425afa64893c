#include "lut_files/lut_icc.h"

#include "lut_file_test_support.h"
#include "main_window/main_window.h"

#include "lv/lut/icc_profile.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct profile_close
{
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using profile_ptr = std::unique_ptr<void, profile_close>;
struct transform_delete
{
    void operator()(void* p) const { cmsDeleteTransform(p); }
};
using transform_ptr = std::unique_ptr<void, transform_delete>;

// Qt warnings of the code under test.
QStringList warnings;
void collect_warnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

std::u16string text_of(cmsHPROFILE profile, cmsInfoType info)
{
    wchar_t buffer[256] = {};
    cmsGetProfileInfo(profile, info, "en", "US", buffer, sizeof buffer);
    std::u16string text;
    for (const wchar_t* p = buffer; *p; ++p)
        text += char16_t(*p);
    return text;
}

// XYZ of a 16-bit RGB colour through the profile's A2B0, and through sRGB.
std::array<double, 3> to_xyz(cmsHPROFILE from, const std::array<unsigned short, 3>& rgb)
{
    profile_ptr xyz(cmsCreateXYZProfile());
    // Relative colorimetric: Little CMS falls back to the A2B0 table without the perceptual black-point
    // adjustment between profile versions.
    transform_ptr t(cmsCreateTransform(from, TYPE_RGB_16, xyz.get(), TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    EXPECT_TRUE(t);
    cmsCIEXYZ out{};
    cmsDoTransform(t.get(), rgb.data(), &out, 1);
    return {out.X, out.Y, out.Z};
}

TEST(save_as_icc, header_tags_and_profile_id)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grade.icc");
    const QString description = QString::fromUtf8("Grüne Wiese ✓ \xF0\x9F\x98\x80");
    ASSERT_TRUE(MainWindow::save_as_icc(lv::lut_rgba_variable(32, true), description, path));

    const QByteArray data = read_file(path);
    profile_ptr profile(cmsOpenProfileFromMem(data.constData(), cmsUInt32Number(data.size())));
    ASSERT_TRUE(profile);
    EXPECT_EQ(cmsGetDeviceClass(profile.get()), cmsSigInputClass);
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile.get()), cmsSigXYZData);
    EXPECT_EQ(cmsGetHeaderRenderingIntent(profile.get()), cmsUInt32Number(INTENT_PERCEPTUAL));
    EXPECT_NEAR(cmsGetProfileVersion(profile.get()), 4.2, 1e-9);
    EXPECT_EQ(cmsGetHeaderManufacturer(profile.get()), 0x4C6D766Cu); // 'Lmvl'
    EXPECT_TRUE(cmsIsTag(profile.get(), cmsSigAToB0Tag));
    // Little CMS 2.14 reads characters beyond the BMP back wrongly, so it checks the text up to them.
    EXPECT_EQ(text_of(profile.get(), cmsInfoDescription).substr(0, 13), description.toStdU16String().substr(0, 13));
    EXPECT_EQ(text_of(profile.get(), cmsInfoManufacturer), u"Lumenvale");

    // The profile ID is the MD5 of the file with flags, intent and ID as zeros.
    QByteArray zeroed = data;
    std::memset(zeroed.data() + 44, 0, 4);
    std::memset(zeroed.data() + 64, 0, 4);
    std::memset(zeroed.data() + 84, 0, 16);
    EXPECT_EQ(data.mid(84, 16), QCryptographicHash::hash(zeroed, QCryptographicHash::Md5));

    // The A2B0 CLUT has the LUT's 32 grid points on each axis, 16-bit.
    lv::icc::profile model;
    model.read(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
    ASSERT_TRUE(model.desc);
    ASSERT_EQ(model.desc->records.size(), 1u);
    EXPECT_EQ(model.desc->records[0].text, description.toStdU16String());
    ASSERT_TRUE(model.a2b0);
    const unsigned char* clut = model.a2b0->data.data() + model.a2b0->clut_offset;
    EXPECT_EQ(clut[0], 32);
    EXPECT_EQ(clut[1], 32);
    EXPECT_EQ(clut[2], 32);
    EXPECT_EQ(clut[3], 0);
    EXPECT_EQ(clut[16], 2);
}

TEST(save_as_icc, evaluated_colours)
{
    QTemporaryDir dir;
    profile_ptr srgb(cmsCreate_sRGBProfile());
    struct case_t
    {
        const char* what;
        lv::lut_rgba_variable lut;
    };
    const case_t cases[] = {{"identity", lv::lut_rgba_variable(32, true)}, {"affine", affine_lut(32)}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString(c.what) + ".icc");
        ASSERT_TRUE(MainWindow::save_as_icc(c.lut, "x", path));
        const QByteArray data = read_file(path);
        profile_ptr profile(cmsOpenProfileFromMem(data.constData(), cmsUInt32Number(data.size())));
        ASSERT_TRUE(profile);
        const std::array<unsigned short, 3> colours[] = {{0, 0, 0},     {65535, 65535, 65535}, {65535, 0, 0},
                                                         {0, 65535, 0}, {10000, 30000, 50000}, {52000, 41000, 9000}};
        for (const auto& rgb : colours) {
            // Expected: the LUT's colour, then sRGB to XYZ.
            const lv::lut_rgba_variable::entry v =
                c.lut.interpolate(rgb[0] / 65535.0f, rgb[1] / 65535.0f, rgb[2] / 65535.0f);
            const std::array<unsigned short, 3> mapped = {(unsigned short)std::lround(v.red * 65535.0f),
                                                          (unsigned short)std::lround(v.green * 65535.0f),
                                                          (unsigned short)std::lround(v.blue * 65535.0f)};
            const auto expected = to_xyz(srgb.get(), mapped);
            const auto got = to_xyz(profile.get(), rgb);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], expected[k], 2e-3)
                    << rgb[0] << " " << rgb[1] << " " << rgb[2] << " component " << k;
        }
    }
}

TEST(save_as_icc, unwritable_path_warns_and_leaves_no_file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/grade.icc");
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
    const bool written = MainWindow::save_as_icc(lv::lut_rgba_variable(2, true), "x", path);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Failed to open ICC profile file " + path + ": ")) << warnings[0].toStdString();
}

TEST(save_as_icc, failed_commit_leaves_no_file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.icc");
    const QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
    const bool written = write_under_file_size_limit(
        4096, [&] { return MainWindow::save_as_icc(lv::lut_rgba_variable(32, true), "x", path); });
    qInstallMessageHandler(previous);
    EXPECT_FALSE(written);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(sample_lv_lut_rgba_variable, holds_values_within_16_bits)
{
    profile_ptr srgb(cmsCreate_sRGBProfile());
    profile_ptr xyz(cmsCreateXYZProfile());
    transform_ptr rgb_to_xyz(cmsCreateTransform(srgb.get(), TYPE_RGB_16, xyz.get(), TYPE_XYZ_16, INTENT_PERCEPTUAL,
                                                cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    ASSERT_TRUE(rgb_to_xyz);
    auto sample = [&](float value) {
        const lv::lut_rgba_variable lut = constant_lut(value);
        icc_sampler_context ctx{&lut, rgb_to_xyz.get()};
        const cmsUInt16Number input[3] = {1000, 2000, 3000};
        std::array<cmsUInt16Number, 3> output{};
        EXPECT_EQ(sample_lv_lut_rgba_variable(input, output.data(), &ctx), TRUE);
        return output;
    };
    EXPECT_EQ(sample(1.7f), sample(1.0f));
    EXPECT_EQ(sample(-0.4f), sample(0.0f));
    EXPECT_NE(sample(0.5f), sample(1.0f));
}

} // namespace
