/*
 * Checks reading, editing and writing of an ICC profile, starting from the library's built-in
 * template bytes. Tests parse the template, change it through its typed tags and inspect the raw
 * big-endian bytes that result. The failure tests damage the input or a tag, compare the exact
 * exception text and then check that the model is unchanged. The raw offsets rest on the
 * template's layout, a 128-byte header, the tag count, four 12-byte table entries from 132 and tag
 * data from 180, so another template would need other numbers.
 */
#include "lv/lut/icc_profile.h"

#include "lv/foundation/exception.h"
#include "lv/lut/icc_template_data.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using bytes = std::vector<unsigned char>;

bytes template_bytes()
{
    return bytes(lv::icc::template_data.begin(), lv::icc::template_data.end());
}

lv::icc::profile read_profile(const bytes& data)
{
    lv::icc::profile profile;
    profile.read(data.data(), data.size());
    return profile;
}

// ICC numbers are big-endian. The casts come before the shifts because a byte of 128 or more
// shifted by 24 would not fit a signed int. The caller must keep at + 3 inside the data.
unsigned u32_at(const bytes& data, std::size_t at)
{
    return (unsigned(data[at]) << 24) | (unsigned(data[at + 1]) << 16) | (unsigned(data[at + 2]) << 8) | data[at + 3];
}

void put_u32(bytes& data, std::size_t at, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        data[at + std::size_t(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

unsigned u16_at(const bytes& data, std::size_t at)
{
    return (unsigned(data[at]) << 8) | data[at + 1];
}

// Returns the text of an lv::exception, or a fixed text that equals no expected message, so a
// missing throw fails the comparison. Other exception types pass through and fail the test in
// GoogleTest.
std::string message_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const lv::exception& e) {
        return e.what();
    }
    return "no exception";
}

TEST(icc_profile, reads_the_template)
{
    const lv::icc::profile profile = read_profile(template_bytes());
    ASSERT_EQ(profile.tags.size(), 4u);
    EXPECT_EQ(profile.version, 0x04000000u);
    EXPECT_EQ(profile.device_class, lv::icc::make_fourcc("link"));
    EXPECT_EQ(profile.cmm_type, lv::icc::make_fourcc("ADBE"));
    EXPECT_EQ(profile.illuminant, (std::array<std::uint32_t, 3>{0xF6D6, 0x10000, 0xD32D}));
    EXPECT_EQ(profile.date_time, (std::array<std::uint16_t, 6>{2020, 3, 10, 11, 3, 6}));

    ASSERT_TRUE(profile.desc);
    ASSERT_EQ(profile.desc->records.size(), 1u);
    // The length is given because the stored text ends in a null that counts as its twelfth unit;
    // without it the constructor would stop before that null.
    EXPECT_EQ(profile.desc->records[0].text, std::u16string(u"neutral.3dl\0", 12));
    EXPECT_EQ(std::string(profile.desc->records[0].language.data(), 2), "de");
    EXPECT_EQ(std::string(profile.desc->records[0].country.data(), 2), "DE");
    ASSERT_TRUE(profile.cprt);
    EXPECT_EQ(profile.cprt->records.at(0).text.size(), 41u);
    ASSERT_TRUE(profile.a2b0);
    EXPECT_EQ(profile.a2b0->channels, 3);
    EXPECT_EQ(profile.a2b0->clut_offset, 152u);
    EXPECT_EQ(profile.a2b0->data.size(), 29796u);
    // The named members and the tag list refer to the same objects, so an edit through desc or
    // a2b0 reaches what write stores.
    EXPECT_EQ(profile.tags[0], profile.desc);
    EXPECT_EQ(profile.tags[3], profile.a2b0);
}

TEST(icc_profile, round_trip_changes_only_the_padded_size_and_the_id)
{
    const bytes original = template_bytes();
    const bytes written = read_profile(original).write();
    ASSERT_EQ(written.size(), original.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Bytes 84 to 99 are the profile ID, and 152 to 155 the size field of the second tag. Its
        // 41 UTF-16 units make 16 + 12 + 82 = 110 bytes, which write pads to 112 and records in
        // padded form.
        if ((i >= 84 && i < 100) || (i >= 152 && i < 156))
            continue;
        ASSERT_EQ(written[i], original[i]) << "byte " << i;
    }
    EXPECT_EQ(u32_at(written, 152), 112u);

    bytes zeroed = written;
    // The ID is an MD5 taken with its own field set to zero, so the field is cleared before
    // hashing. Flags and intent are left out of the ID too, and this plain hash matches only while
    // the template has both at 0.
    std::memset(&zeroed[84], 0, 16);
    const QByteArray md5 = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(zeroed.data()), int(zeroed.size())), QCryptographicHash::Md5);
    EXPECT_EQ(std::memcmp(&written[84], md5.constData(), 16), 0);
    EXPECT_NE(std::memcmp(&written[84], &original[84], 16), 0);
}

TEST(icc_profile, profile_id_ignores_flags_and_intent)
{
    lv::icc::profile profile = read_profile(template_bytes());
    const bytes plain = profile.write();
    profile.flags = 3;
    profile.rendering_intent = 1;
    const bytes changed = profile.write();
    EXPECT_EQ(std::memcmp(&plain[84], &changed[84], 16), 0);
    // Without these two checks, equal IDs could also mean that write dropped the new values.
    EXPECT_EQ(u32_at(changed, 44), 3u);
    EXPECT_EQ(u32_at(changed, 64), 1u);
}

TEST(icc_profile, new_description_moves_the_later_tags)
{
    lv::icc::profile profile = read_profile(template_bytes());
    profile.desc->records[0].text = u"grade 7";
    profile.cprt->records[0].text = u"\u00e9t\u00e9 \U0001F600";
    const bytes written = profile.write();
    // desc element: 16 + 12 + 14 = 42 bytes, padded to 44.
    const unsigned expected[][2] = {{180, 44}, {224, 40}, {264, 116}, {380, 29796}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(u32_at(written, 136 + 12 * i), expected[i][0]) << "tag " << i;
        EXPECT_EQ(u32_at(written, 140 + 12 * i), expected[i][1]) << "tag " << i;
    }
    EXPECT_EQ(u32_at(written, 0), written.size());
    // Offset 20 in the element is the byte length of the text, seven units of two bytes without
    // the padding; the text begins at 28.
    EXPECT_EQ(u32_at(written, 180 + 20), 14u);
    EXPECT_EQ(u16_at(written, 180 + 28), unsigned('g'));

    const lv::icc::profile again = read_profile(written);
    EXPECT_EQ(again.desc->records[0].text, u"grade 7");
    EXPECT_EQ(again.cprt->records[0].text, u"\u00e9t\u00e9 \U0001F600");

    // Little CMS reads the written profile and its Unicode text.
    std::unique_ptr<void, decltype(&cmsCloseProfile)> opened(
        cmsOpenProfileFromMem(written.data(), cmsUInt32Number(written.size())), cmsCloseProfile);
    ASSERT_TRUE(opened);
    wchar_t text[32] = {};
    // The buffer size is in bytes, not characters, and a return of 0 means failure.
    ASSERT_GT(cmsGetProfileInfo(opened.get(), cmsInfoDescription, "de", "DE", text, sizeof text), 0u);
    EXPECT_EQ(std::wstring(text), L"grade 7");
}

TEST(icc_profile, set_timestamp_stores_utc)
{
    lv::icc::profile profile;
    // The zone is 3600 seconds ahead of UTC, so 01:30:15 has to be stored as 00:30:15.
    profile.set_timestamp(QDateTime(QDate(2024, 2, 29), QTime(1, 30, 15), QTimeZone(3600)));
    EXPECT_EQ(profile.date_time, (std::array<std::uint16_t, 6>{2024, 2, 29, 0, 30, 15}));
}

TEST(icc_profile, replace_lut_writes_the_clut)
{
    lv::icc::profile profile = read_profile(template_bytes());
    lv::lut_rgba_variable lut(17, true);
    // The element order is blue, green, red, alpha, so the third value is the red one, and the
    // CLUT entry expected below reads 65535, 16384, 32768.
    lut.at(16, 0, 8) = {0.5f, 0.25f, 1.2f, 1.0f}; // red beyond 1 is held at 65535
    profile.a2b0->replace_lut(lut);
    const bytes& data = profile.a2b0->data;
    const std::size_t entries = 152 + 20;
    auto entry = [&](std::size_t index, std::size_t component) {
        return u16_at(data, entries + 6 * index + 2 * component);
    };
    // Red varies slowest: the index is 289 * red + 17 * green + blue, and an entry holds three
    // 16-bit components. One grid step is 65535 / 16, which rounds to 4096.
    const std::pair<std::size_t, std::array<unsigned, 3>> cases[] = {
        {0, {0, 0, 0}},
        {1, {0, 0, 4096}},
        {17, {0, 4096, 0}},
        {289, {4096, 0, 0}},
        {4912, {65535, 65535, 65535}},
        {16 * 289 + 8, {65535, 16384, 32768}},
    };
    for (const auto& [index, rgb] : cases)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(entry(index, c), rgb[c]) << "entry " << index << " component " << c;
    // Nothing outside the CLUT entries changes.
    const bytes original = template_bytes();
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + entries, original.begin() + 460));
    // The 4913 entries end at 172 + 29478 = 29650, so this compares the last 146 bytes of the tag,
    // which itself starts at 460 in the template.
    EXPECT_TRUE(std::equal(data.begin() + entries + 4913 * 6, data.end(), original.begin() + 460 + entries + 4913 * 6));
}

TEST(icc_profile, replace_lut_failure)
{
    struct case_t
    {
        const char* what;
        unsigned edge;
        std::function<void(lv::icc::a2b0_tag&)> damage;
        const char* message;
    };
    const case_t cases[] = {
        {"edge 32", 32, nullptr, "CLUT Axis 1 has wrong point count. Expected 17, got 32"},
        {"third axis", 17, [](lv::icc::a2b0_tag& t) { t.data[152 + 2] = 9; },
         "CLUT Axis 3 has wrong point count. Expected 9, got 17"},
        {"fourth axis not 0", 17, [](lv::icc::a2b0_tag& t) { t.data[152 + 3] = 5; }, "CLUT Axis 3 is not 0 but 5"},
        {"8-bit precision", 17, [](lv::icc::a2b0_tag& t) { t.data[152 + 16] = 1; }, "CLUT precision unsupported"},
        {"one channel", 17,
         [](lv::icc::a2b0_tag& t) {
             // The two unused axis counts are cleared as well, so the table agrees with itself and
             // only the channel count is at odds with a 3D LUT.
             t.channels = 1;
             t.data[152 + 1] = 0;
             t.data[152 + 2] = 0;
         },
         "CLUT with 1 channels cannot hold a 3D LUT"},
        {"offset outside", 17, [](lv::icc::a2b0_tag& t) { t.clut_offset = 29790; },
         "CLUT offset 29790 lies outside the A2B0 tag"},
        {"entries cut off", 17, [](lv::icc::a2b0_tag& t) { t.data.resize(10000); }, "CLUT entries exceed the A2B0 tag"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        lv::icc::profile profile = read_profile(template_bytes());
        // The edge 32 case carries an empty function, and calling it would throw
        // std::bad_function_call.
        if (c.damage)
            c.damage(*profile.a2b0);
        const bytes before = profile.a2b0->data;
        EXPECT_EQ(message_of([&] { profile.a2b0->replace_lut(lv::lut_rgba_variable(c.edge, true)); }), c.message);
        EXPECT_EQ(profile.a2b0->data, before);
    }
}

// Broken profiles: each gives an lv::exception, never a crash or an unbounded allocation, and the
// model keeps what it held.
TEST(icc_profile, read_failure)
{
    struct case_t
    {
        const char* what;
        std::function<void(bytes&)> damage;
        const char* message;
    };
    // entry is the start of the tag table and desc the data of the first tag; in a table entry the
    // offset is at 4 and the size at 8. Lambdas without a capture can use entry because it is a
    // constant passed by value.
    const std::size_t entry = 132, desc = 180;
    // Several values would wrap in 32-bit sums: 4294967280 + 116 would come out as 100 and pass a
    // bounds check done in that width.
    const case_t cases[] = {
        {"empty", [](bytes& d) { d.clear(); }, "ICC profile too short: 0 bytes"},
        {"header only", [](bytes& d) { d.resize(131); }, "ICC profile too short: 131 bytes"},
        {"cut in the tags", [](bytes& d) { d.resize(20000); },
         "ICC profile size 30256 does not fit the 20000 bytes of data"},
        {"size below the header", [](bytes& d) { put_u32(d, 0, 100); },
         "ICC profile size 100 does not fit the 30256 bytes of data"},
        {"magic", [](bytes& d) { d[36] = 'x'; }, "ICC header signature mismatch"},
        {"tag count", [](bytes& d) { put_u32(d, 128, 0xffffffff); },
         "ICC tag table with 4294967295 entries does not fit the profile"},
        {"tag offset", [](bytes& d) { put_u32(d, entry + 12 * 2 + 4, 0xfffffff0); },
         "ICC tag 'pseq' at 4294967280 with 116 bytes lies outside the profile"},
        {"tag size", [](bytes& d) { put_u32(d, entry + 12 * 2 + 8, 30000); },
         "ICC tag 'pseq' at 344 with 30000 bytes lies outside the profile"},
        {"A2B0 size", [](bytes& d) { put_u32(d, entry + 12 * 3 + 8, 0xffffffff); },
         "ICC tag 'A2B0' at 460 with 4294967295 bytes lies outside the profile"},
        {"A2B0 too short", [](bytes& d) { put_u32(d, entry + 12 * 3 + 8, 8); }, "A2B0 tag too short: 8 bytes"},
        {"A2B0 type", [](bytes& d) { d[460] = 'x'; }, "Unsupported A2B0 table type 'xAB '"},
        {"A2B0 channels", [](bytes& d) { d[460 + 9] = 4; }, "CLUT input (3) and output (4) channel count not equal"},
        {"mluc offset", [](bytes& d) { put_u32(d, entry + 4, 30250); },
         "ICC tag 'desc' at 30250 lies outside the profile"},
        {"mluc type", [=](bytes& d) { d[desc] = 'x'; }, "mluc tag signature not correct"},
        {"mluc reserved", [=](bytes& d) { d[desc + 7] = 0x2a; }, "mluc tag reserved data is not 0 but 0x2a"},
        {"mluc record size", [=](bytes& d) { put_u32(d, desc + 12, 13); },
         "mluc tag name record size is not 12 but 13"},
        {"mluc record count", [=](bytes& d) { put_u32(d, desc + 8, 0x7fffffff); },
         "mluc tag with 2147483647 records does not fit the profile"},
        {"mluc text", [=](bytes& d) { put_u32(d, desc + 24, 0xfffffffe); },
         "mluc record 0 text at 4294967294 with 24 bytes lies outside the profile"},
        {"tags sharing the whole profile",
         [](bytes& d) {
             // 2000 generic tags, each claiming all 30,256 bytes: about 60 MB if copied.
             bytes big(132 + 12 * 2000 + 30256, 0);
             // Only the header is copied, which keeps the magic valid, while size and count are
             // set anew. The buffer has 54388 bytes, and each entry claims offset 0 and that full
             // size, so it passes the bounds check alone and only the total can reject it.
             std::copy(d.begin(), d.begin() + 128, big.begin());
             put_u32(big, 0, unsigned(big.size()));
             put_u32(big, 128, 2000);
             for (std::size_t i = 0; i < 2000; ++i) {
                 std::memcpy(&big[132 + 12 * i], "zzzz", 4);
                 put_u32(big, 132 + 12 * i + 8, unsigned(big.size()));
             }
             d = big;
         },
         "ICC tags hold more data than the profile could share"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        bytes data = template_bytes();
        c.damage(data);
        // The profile is filled first, so the four tags and the identical written bytes after the
        // failed read show that nothing was half replaced.
        lv::icc::profile profile = read_profile(template_bytes());
        EXPECT_EQ(message_of([&] { profile.read(data.data(), data.size()); }), c.message);
        EXPECT_EQ(profile.tags.size(), 4u);
        EXPECT_EQ(profile.write(), read_profile(template_bytes()).write());
    }
}

TEST(icc_profile, every_truncation_fails_cleanly)
{
    const bytes original = template_bytes();
    for (std::size_t length = 0; length < original.size(); length += 97) {
        bytes data(original.begin(), original.begin() + std::ptrdiff_t(length));
        // Length 0 has no room for the size field, so it is read as it is.
        if (data.size() >= 4)
            put_u32(data, 0, unsigned(length)); // a consistent size field, so the tag checks do the work
        lv::icc::profile profile;
        // An lv::exception is an accepted outcome at each length; another exception type leaves
        // the loop and fails the test.
        try {
            profile.read(data.data(), data.size());
        } catch (const lv::exception&) {
        }
    }
}

} // namespace
