/*
 * Checks the embedded ICC profile template_data in three ways. Small big-endian readers compare
 * header, tag table and tag contents with known numbers at fixed offsets; the MD5 in the header is
 * recomputed; and Little CMS parses the profile and runs colours through its A2B0 pipeline. The
 * tests share nothing but the constant data.
 */
#include "lv/lut/icc_template_data.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using lv::icc::template_data;

// ICC numbers are big-endian. Each cast comes before its shift because a byte of 0x80 or more,
// shifted by 24 as an int, would reach the sign bit. The caller keeps at + 3 inside the array.
unsigned u32_at(std::size_t at)
{
    return (unsigned(template_data[at]) << 24) | (unsigned(template_data[at + 1]) << 16) |
           (unsigned(template_data[at + 2]) << 8) | template_data[at + 3];
}

unsigned u16_at(std::size_t at)
{
    return (unsigned(template_data[at]) << 8) | template_data[at + 1];
}

std::string text_at(std::size_t at, std::size_t length)
{
    return std::string(reinterpret_cast<const char*>(&template_data[at]), length);
}

TEST(icc_template_data, layout)
{
    struct field
    {
        std::size_t at;
        unsigned value;
    };
    // The tags lie one after another on multiples of four: 180 + 52 = 232, 232 + 110 = 342 padded
    // to 344, 344 + 116 = 460, and 460 + 29796 = 30256, the profile size in the first header
    // field.
    const field numbers[] = {
        {0, 30256},        {8, 0x04000000},   {68, 0x0000F6D6},
        {72, 0x00010000},  {76, 0x0000D32D},  {40, 0},
        {44, 0},           {48, 0},           {52, 0},
        {56, 0},           {60, 0},           {64, 0},
        {128, 4},          {136, 180},        {140, 52},
        {148, 232},        {152, 110},        {160, 344},
        {164, 116},        {172, 460},        {176, 29796},
        {460 + 12, 32},    {460 + 16, 68},    {460 + 20, 116},
        {460 + 24, 152},   {460 + 28, 29652}, {180 + 20, 24},
        {180 + 24, 28},    {232 + 20, 82},    {344 + 8, 2},
        {460 + 68, 65536}, {460 + 84, 65536}, {460 + 100, 65536},
        {460 + 72, 0},
    };
    for (const field& f : numbers)
        EXPECT_EQ(u32_at(f.at), f.value) << "at " << f.at;

    const std::pair<std::size_t, const char*> texts[] = {
        {4, "ADBE"},   {12, "link"},  {16, "RGB "},  {20, "RGB "},  {36, "acsp"},       {80, "ADBE"},
        {132, "desc"}, {144, "cprt"}, {156, "pseq"}, {168, "A2B0"}, {180, "mluc"},      {196, "deDE"},
        {232, "mluc"}, {248, "enUS"}, {344, "pseq"}, {460, "mAB "}, {460 + 32, "curv"}, {460 + 29652, "curv"},
    };
    for (const auto& [at, text] : texts)
        EXPECT_EQ(text_at(at, 4), text) << "at " << at;

    const unsigned date[] = {2020, 3, 10, 11, 3, 6};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(u16_at(24 + 2 * i), date[i]);

    // 3 inputs, 3 outputs; a 17-point 16-bit CLUT.
    EXPECT_EQ(template_data[460 + 8], 3);
    EXPECT_EQ(template_data[460 + 9], 3);
    // A CLUT head is 20 bytes: 16 grid sizes, the bytes per value and padding. With 17 * 17 * 17 *
    // 3 * 2 = 29478 bytes of values it ends at 29650, padded to 29652, where the A curves begin.
    const std::size_t clut = 460 + 152;
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(template_data[clut + i], i < 3 ? 17 : 0);
    EXPECT_EQ(template_data[clut + 16], 2);

    // Point i is i / 16 * 65535 * 1024 / 1023, rounded and capped at 65535: point 8 comes to
    // 32799.53 and is stored as 32800.
    const unsigned points[] = {0,     4100,  8200,  12300, 16400, 20500, 24600, 28700, 32800,
                               36899, 40999, 45099, 49199, 53299, 57399, 61499, 65535};
    for (std::size_t curve = 0; curve < 3; ++curve) {
        const std::size_t at = 460 + 29652 + 48 * curve;
        EXPECT_EQ(u32_at(at + 8), 17u);
        for (std::size_t i = 0; i < 17; ++i)
            EXPECT_EQ(u16_at(at + 12 + 2 * i), points[i]) << "curve " << curve << " point " << i;
    }
    // The description is UTF-16: 11 characters and a closing zero make the 24 bytes expected at
    // 180 + 20.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(u16_at(180 + 28 + 2 * i), i < 11 ? unsigned("neutral.3dl"[i]) : 0u);
}

TEST(icc_template_data, profile_id_is_the_md5)
{
    std::array<unsigned char, lv::icc::template_size> zeroed = template_data;
    // The ID is hashed with its own field zeroed. The ICC rule also zeroes the flags at 44 and the
    // rendering intent at 64, which the layout test expects to be zero already.
    std::memset(&zeroed[84], 0, 16);
    const QByteArray md5 = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(zeroed.data()), int(zeroed.size())), QCryptographicHash::Md5);
    EXPECT_EQ(std::memcmp(&template_data[84], md5.constData(), 16), 0);
}

TEST(icc_template_data, little_cms_reads_it)
{
    std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(
        cmsOpenProfileFromMem(template_data.data(), cmsUInt32Number(template_data.size())), cmsCloseProfile);
    ASSERT_TRUE(profile);
    EXPECT_EQ(cmsGetDeviceClass(profile.get()), cmsSigLinkClass);
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile.get()), cmsSigRgbData);
    EXPECT_DOUBLE_EQ(cmsGetProfileVersion(profile.get()), 4.0);

    wchar_t description[32] = {};
    ASSERT_GT(cmsGetProfileInfo(profile.get(), cmsInfoDescription, "de", "DE", description, sizeof description), 0u);
    EXPECT_EQ(std::wstring(description), L"neutral.3dl");

    // The profile owns the pipeline, so it is not freed here and must not be used after the
    // profile closes.
    auto* a2b0 = static_cast<cmsPipeline*>(cmsReadTag(profile.get(), cmsSigAToB0Tag));
    ASSERT_NE(a2b0, nullptr);
    EXPECT_EQ(cmsPipelineInputChannels(a2b0), 3u);
    EXPECT_EQ(cmsPipelineOutputChannels(a2b0), 3u);
    // The A curves stretch 0..1 onto 0..1023/1024 of the grid; the CLUT is the identity.
    const float inputs[][3] = {{0, 0, 0}, {0.25f, 0.5f, 0.75f}, {1, 1, 1}};
    // An input of 0.25 must give about 0.250244; a plain identity would be off by 0.000244 and
    // miss the tolerance of 0.0002.
    for (const auto& in : inputs) {
        float out[3];
        cmsPipelineEvalFloat(in, out, a2b0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], std::min(in[c] * 1024.0f / 1023.0f, 1.0f), 2e-4f);
    }
}

} // namespace
