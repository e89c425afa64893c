/*
 * Compares the results of free helper functions with literal expectations, largely through tables
 * of cases walked in a loop. Rows of a table share one assertion line, so a trace names the row
 * that failed. The Unicode decoders advance a cursor, so their tests check the value and the
 * distance moved. The time zone and the working directory belong to the whole process, and the
 * tests that change them put them back before they end.
 */
#include "lv/foundation/misc.h"
#include "lv/foundation/toolkit_assert.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// An empty text still gives one empty piece. Without a limit, n delimiters give n + 1 pieces, so
// delimiters at an end or side by side leave empty strings: "a:b:" becomes "a", "b", "".
TEST(misc, split)
{
    struct Case
    {
        std::string text;
        char delimiter;
        // Counts cuts, not pieces: with 2, "a:b:c:d" is cut twice and the rest stays whole as
        // "c:d". Zero and negative values mean no limit.
        int max_cuts;
        strings expected;
    };
    const Case cases[] = {
        {"", ' ', 0, {""}},
        {"a  b", ' ', 0, {"a", "", "b"}},
        {"k:v:w", ':', 1, {"k", "v:w"}},
        {"a:", ':', 0, {"a", ""}},
        {"a:b:", ':', 0, {"a", "b", ""}},
        {":a", ':', 0, {"", "a"}},
        {"abc", ':', 0, {"abc"}},
        {":", ':', 0, {"", ""}},
        {"a:b:c:d", ':', 2, {"a", "b", "c:d"}},
        {"a:b", ':', 5, {"a", "b"}},
        {"a:b:c", ':', -1, {"a", "b", "c"}},
        {"LUT_3D_SIZE 33", ' ', 0, {"LUT_3D_SIZE", "33"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "' limit " + std::to_string(c.max_cuts));
        EXPECT_EQ(lv::split(c.text, c.delimiter, c.max_cuts), c.expected);
    }
}

// The number is the first run of digits, with a minus sign counted when it stands directly before
// them. So "LUT_3D_SIZE 33" gives 3, from "3D", and "12-3" gives 12. A minus with no digit right
// after it ends the search: "--5" and "a - 5" give the default.
TEST(misc, extract_int)
{
    struct Case
    {
        std::string text;
        int default_value;
        int expected;
    };
    const Case cases[] = {
        {"33", 17, 33},
        {"LUT_3D_SIZE 33", 17, 3},
        {"abc", 17, 17},
        {"", 17, 17},
        {"-", 17, 17},
        {"--5", 17, 17},
        {"a - 5", 17, 17},
        {"ab12cd34", 0, 12},
        {"x-7", 0, -7},
        {"12-3", 0, 12},
        {"  0042 ", 9, 42},
        {"2147483647", 0, 2147483647},
        {"-2147483648", 0, -2147483647 - 1},
        {"99999999999", 5, 5}, // outside 32 bits: the default, never an abort
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(lv::extract_int(c.text, c.default_value), c.expected);
    }
}

// Sets TZ for one test and restores it afterwards.
class time_zone
{
public:
    explicit time_zone(const char* zone)
    {
        // Copied before setenv, which may overwrite or free the string that getenv points to.
        if (const char* old = getenv("TZ"))
            saved_ = old, had_ = true;
        setenv("TZ", zone, 1);
        // Functions such as localtime_r need not read TZ again by themselves, so the C library is
        // told of the change here.
        tzset();
    }
    ~time_zone()
    {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    // Tells an unset TZ from one set to the empty text. The two can mean different zones, so the
    // destructor must not swap them.
    bool had_ = false;
};

// Hyphens mean year-month-day, dots day.month.year and slashes month/day/year, with two or four
// digits for the year.
TEST(misc, timestamp_conversion_of_dates)
{
    const long feb_29_2024 = 1709168400; // 2024-02-29 01:00 UTC
    struct Case
    {
        std::string date;
        // Result expected in the zone UTC0. For "abcdefgh" it is the day that normalising month 0
        // and day 0 of the year 2000 leads to, 30 November 1999.
        long utc;
    };
    const Case cases[] = {
        {"24-02-29", feb_29_2024},
        {"29.02.24", feb_29_2024},
        {"02/29/24", feb_29_2024},
        {"2024-02-29", feb_29_2024},
        {"29.02.2024", feb_29_2024},
        {"02/29/2024", feb_29_2024},
        {"70-01-01", 3600},
        {"69-01-01", 3124227600},            // two-digit years below 70 are 20xx
        {"2024-02-30", feb_29_2024 + 86400}, // out-of-range days roll over
        {"abcdefgh", 943923600},             // of no form: 1999-11-30 01:00
    };
    // One zone at UTC and one an hour east: every result is 01:00 local time.
    for (const auto& [zone, offset] : {std::pair<const char*, long>{"UTC0", 0}, {"CET-1", -3600}}) {
        // In a POSIX zone text the sign counts westward, so CET-1 is an hour ahead of UTC. Local
        // 01:00 is then 00:00 UTC, which makes the leap day 1709168400 - 3600 = 1709164800.
        time_zone tz(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.date);
            EXPECT_EQ(lv::timestamp_conversion(c.date), c.utc + offset);
        }
        EXPECT_NE(lv::timestamp_conversion("2024/02/29"), feb_29_2024 + offset);
    }
}

TEST(misc, timestamp_conversion_formats_in_local_time)
{
    time_zone tz("CET-1");
    EXPECT_EQ(lv::timestamp_conversion(1709168400L, "%Y-%m-%d %H:%M:%S"), "2024-02-29 02:00:00");
    EXPECT_EQ(lv::timestamp_conversion(1709168400L, ""), "");
    // A text that does not fit the buffer stays within it.
    EXPECT_LE(lv::timestamp_conversion(1709168400L, std::string(150, 'x')).size(), 99u);
    // 0 is now.
    const std::string year = lv::timestamp_conversion(0L, "%Y");
    // Read after the year was formatted, so New Year may fall between the two. Trying five seconds
    // earlier as well accepts the old year in that case.
    const long now = static_cast<long>(std::time(nullptr));
    EXPECT_TRUE(year == lv::timestamp_conversion(now, "%Y") || year == lv::timestamp_conversion(now - 5, "%Y"));
}

// The fraction is cut off, so 0.9 sleeps zero seconds, and a negative value returns at once. The
// bound of 500 ms also catches a real sleep of 0.5, which would last at least that long.
TEST(misc, sleep_double_sleeps_whole_seconds_only)
{
    using clock = std::chrono::steady_clock;
    for (double seconds : {0.9, 0.0, -3.0, 0.5}) {
        SCOPED_TRACE(seconds);
        const auto start = clock::now();
        lv::sleep_double(seconds);
        EXPECT_LT(clock::now() - start, std::chrono::milliseconds(500));
    }
    const auto start = clock::now();
    lv::sleep_double(1.7);
    EXPECT_GE(clock::now() - start, std::chrono::seconds(1));
}

// Above 0xFFFF a pair results: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D go into
// 0xD83D and lower ten bits 0x200 into 0xDE00. Surrogate values and values above 0x10FFFF give two
// zeros.
TEST(misc, unicode_to_utf16)
{
    struct Case
    {
        uint32_t code_point;
        std::array<wchar_t, 2> expected;
    };
    const Case cases[] = {
        {0x41, {0x41, 0}},
        {0xD7FF, {0xD7FF, 0}},
        {0xE000, {0xE000, 0}},
        {0xFFFF, {0xFFFF, 0}},
        {0x10000, {0xD800, 0xDC00}},
        {0x1F600, {0xD83D, 0xDE00}},
        {0x10FFFF, {0xDBFF, 0xDFFF}},
        {0xD800, {0, 0}},
        {0xDFFF, {0, 0}},
        {0x110000, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_point);
        EXPECT_EQ(lv::unicode_character_to_utf16(c.code_point), c.expected);
    }
}

// 0x20AC has the bits 0010 000010 101100, which become 0xE2, 0x82, 0xAC. Unused bytes are 0, so an
// array of zeros stands both for code point 0 and for a value above 0x10FFFF; the input alone
// tells them apart.
TEST(misc, unicode_to_utf8)
{
    using bytes = std::array<unsigned char, 4>;
    struct Case
    {
        uint32_t code_point;
        bytes expected;
    };
    const Case cases[] = {
        {0x0, {0, 0, 0, 0}},
        {0x7F, {0x7F, 0, 0, 0}},
        {0x80, {0xC2, 0x80, 0, 0}},
        {0x7FF, {0xDF, 0xBF, 0, 0}},
        {0x800, {0xE0, 0xA0, 0x80, 0}},
        {0x20AC, {0xE2, 0x82, 0xAC, 0}},
        {0xD800, {0xED, 0xA0, 0x80, 0}}, // surrogates are encoded like any three-byte value
        {0xFFFF, {0xEF, 0xBF, 0xBF, 0}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x110000, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_point);
        EXPECT_EQ(lv::unicode_character_to_utf8(c.code_point), c.expected);
    }
}

// A return of 0 is ambiguous by itself: with the cursor unmoved the input was refused, with the
// cursor one further it was a real NUL. For 0xC3 0xA9 the value is (3 << 6) + 0x29 = 0xE9.
TEST(misc, utf8_to_unicode)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        size_t available;
        uint32_t expected;
        size_t advance;
    };
    const Case cases[] = {
        {{'A', 'B'}, 2, 0x41, 1},
        {{0xC3, 0xA9}, 2, 0xE9, 2},
        {{0xE2, 0x82, 0xAC}, 3, 0x20AC, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600, 4},
        {{0xC0, 0x81}, 2, 0x01, 2},    // overlong forms are accepted
        {{0xE2, 0x82}, 2, 0, 0},       // too few bytes
        {{0xF0, 0x9F, 0x98}, 3, 0, 0}, // too few bytes
        {{0x82, 0x41}, 2, 0, 0},       // continuation byte as lead
        {{0xF8, 0x80, 0x80, 0x80}, 4, 0, 0},
        {{0xFF}, 1, 0, 0},
        {{0x00, 0x41}, 2, 0, 1}, // NUL: 0, but the cursor moves
        {{'A'}, 0, 0, 0},        // nothing available
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // Exactly sized, so that a read past the available bytes is caught by the sanitizer.
        std::vector<char> data(c.bytes.begin(), c.bytes.end());
        char* cursor = data.data();
        EXPECT_EQ(lv::utf8_to_unicode_character(cursor, c.available), c.expected);
        EXPECT_EQ(cursor - data.data(), static_cast<std::ptrdiff_t>(c.advance));
    }
}

// 0xD83D and 0xDE00 join to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate at the end
// of the input gives 0 and leaves the cursor, whereas one followed by a unit that is no low
// surrogate trips the assertion tested below.
TEST(misc, utf16_to_unicode)
{
    struct Case
    {
        std::vector<wchar_t> units;
        size_t available;
        uint32_t expected;
        size_t advance;
    };
    const Case cases[] = {
        {{0x41}, 1, 0x41, 1},
        {{0xFFFF}, 1, 0xFFFF, 1},
        {{0xD83D, 0xDE00}, 2, 0x1F600, 2},
        {{0xD800, 0xDC00}, 2, 0x10000, 2},
        {{0xDBFF, 0xDFFF}, 2, 0x10FFFF, 2},
        {{0xDC00, 0x41}, 2, 0xDC00, 1}, // a lone low surrogate passes through
        {{0xD83D}, 1, 0, 0},            // high surrogate without its pair
        {{0x41}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.units));
        std::vector<wchar_t> data = c.units;
        wchar_t* cursor = data.data();
        EXPECT_EQ(lv::utf16_to_unicode_character(cursor, c.available), c.expected);
        EXPECT_EQ(cursor - data.data(), static_cast<std::ptrdiff_t>(c.advance));
    }
}

TEST(misc, utf16_high_surrogate_without_low_fails_the_assertion)
{
    std::vector<wchar_t> data{0xD83D, 0x41};
    wchar_t* cursor = data.data();
    // Stays empty if nothing is thrown, and the size check below then fails the test.
    std::string text;
    try {
        lv::utf16_to_unicode_character(cursor, 2);
    } catch (const lv::assertion_failure& thrown) {
        text = thrown.what();
    }
    // The head holds the asserted expression and the tail the function's signature, so renaming
    // ptr or changing the parameter types in the function changes the expected text. Of the place
    // in between, just the file name is checked.
    const std::string head = "assert \"0xDC00<=ptr[1]&&ptr[1]<=0xDFFF\" failed at ";
    const std::string tail = " in uint32_t lv::utf16_to_unicode_character(wchar_t *&, size_t)\n";
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("misc.cpp:"), std::string::npos) << text;
    EXPECT_EQ(cursor, data.data());
}

TEST(misc, every_code_point_round_trips_through_utf8_and_utf16)
{
    for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        const auto bytes = lv::unicode_character_to_utf8(cp);
        const size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp <= 0xFFFF ? 3 : 4;
        char buffer[4];
        std::copy(bytes.begin(), bytes.end(), buffer);
        char* cursor = buffer;
        const uint32_t from_utf8 = lv::utf8_to_unicode_character(cursor, length);
        if (from_utf8 != cp || cursor != buffer + length)
            FAIL() << "UTF-8 round trip of " << cp;
        // Surrogates survive UTF-8, but the UTF-16 encoder turns them into zeros, so there is
        // nothing to bring back.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        auto units = lv::unicode_character_to_utf16(cp);
        const size_t count = cp >= 0x10000 ? 2 : 1;
        wchar_t* unit_cursor = units.data();
        const uint32_t from_utf16 = lv::utf16_to_unicode_character(unit_cursor, count);
        if (from_utf16 != cp || unit_cursor != units.data() + count)
            FAIL() << "UTF-16 round trip of " << cp;
    }
}

TEST(misc, current_working_dir)
{
    EXPECT_EQ(QString::fromStdString(lv::current_working_dir()), QDir::currentPath());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string before = lv::current_working_dir();
    // The system reports the directory with links resolved, so the temporary path has to be made
    // canonical before the two can match.
    const QString canonical = QDir(dir.path()).canonicalPath();
    ASSERT_EQ(chdir(canonical.toLocal8Bit().constData()), 0);
    EXPECT_EQ(QString::fromStdString(lv::current_working_dir()), canonical);
    // The EXPECT above does not leave the function, so the old directory is restored even when
    // that check fails.
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(misc, read_dir)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    QFile file(root + "/file.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(root + "/sub", root + "/link_to_sub"));
    ASSERT_TRUE(QFile::link(root + "/missing", root + "/dangling"));

    const std::string folder = root.toStdString();
    // A directory is read in no fixed order, so the rows are sorted, by name first, to match a
    // fixed list.
    const auto listing = [](std::string path) {
        auto entries = lv::read_dir(std::move(path));
        std::vector<std::tuple<std::string, std::string, bool>> rows;
        for (const auto& e : entries)
            rows.emplace_back(e.name, e.path, e.is_dir);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const std::vector<std::tuple<std::string, std::string, bool>> expected{
        {"dangling", folder + "/dangling", false},
        {"file.txt", folder + "/file.txt", false},
        {"link_to_sub", folder + "/link_to_sub", true}, // links are followed
        {"sub", folder + "/sub", true},
    };
    EXPECT_EQ(listing(folder), expected);
    EXPECT_EQ(listing(folder + "/"), expected);
    EXPECT_TRUE(listing(folder + "/sub").empty());
    // A missing folder, a plain file and an empty name give an empty list, the same as an empty
    // folder does.
    EXPECT_TRUE(listing(folder + "/no such folder").empty());
    EXPECT_TRUE(listing(folder + "/file.txt").empty());
    EXPECT_TRUE(listing("").empty());
    EXPECT_FALSE(listing("/").empty()); // the root is listed, not dropped with its slash
}

TEST(misc, snprintf)
{
    EXPECT_EQ(lv::snprintf(64, "%d-%s-%.2f", 7, "x", 0.5), "7-x-0.50");
    EXPECT_EQ(lv::snprintf(0, "%s", ""), "");
    // Longer than the given size: formatted in full, never written past the string.
    EXPECT_EQ(lv::snprintf(3, "%s", "abcdefgh"), "abcdefgh");
    EXPECT_EQ(lv::snprintf(8, "%s", "abcdefgh"), "abcdefgh");
    const std::string long_text(5000, 'q');
    EXPECT_EQ(lv::snprintf(16, "[%s]", long_text.c_str()), "[" + long_text + "]");
    // A wide character that no multibyte text can hold is a formatting error.
    const wchar_t unpaired[] = {static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(lv::snprintf(64, "a%lsb", unpaired), "");
}

// Length and seed both enter the state: one zero byte with seed 0 and no bytes with seed 1 each
// bring it to 1 before the final mixing, hence the same 0x514E28B7. Likewise the seed 0x5082EDEE
// cancels the mixed block of the four bytes 21 43 65 87, which leaves the hash of four zero bytes.
TEST(misc, hash_murmur3_32)
{
    struct Case
    {
        std::string data;
        uint32_t seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7},
        {"", 0xFFFFFFFF, 0x81F16F39},
        {std::string(4, '\0'), 0, 0x2362F9DE},
        {std::string(3, '\0'), 0, 0x85F0B427},
        {std::string(2, '\0'), 0, 0x30F4C306},
        {std::string(1, '\0'), 0, 0x514E28B7},
        {"\xff\xff\xff\xff", 0, 0x76293B50},
        {"\x21\x43\x65\x87", 0, 0xF55B516B},
        {"\x21\x43\x65\x87", 0x5082EDEE, 0x2362F9DE},
        {"\x21\x43\x65", 0, 0x7E4A8634},
        {"\x21\x43", 0, 0xA0F7B07A},
        {"\x21", 0, 0x72661CF4},
        {"abc", 0, 0xB3DD93FA},
        {"aaaa", 0x9747B28C, 0x5A97808A},
        {"Hello, world!", 1234, 0xFAF6CDB3},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data) + " seed " + std::to_string(c.seed));
        // Exactly sized, so that reading beyond the tail is caught by the sanitizer.
        std::vector<unsigned char> bytes(c.data.begin(), c.data.end());
        // With no bytes the function gets a null pointer and must not read through it.
        const unsigned char* data = bytes.empty() ? nullptr : bytes.data();
        EXPECT_EQ(lv::hash_murmur3_32(data, bytes.size(), c.seed), c.expected);
    }
}

} // namespace
