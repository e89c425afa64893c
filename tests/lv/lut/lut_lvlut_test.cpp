/*
 * Tests saving a colour table as a JSON .lvlut file and loading it back. Tables go through
 * save_as_lvlut into a temporary folder, and the result is examined as parsed JSON, as raw text,
 * or by loading it into a second table that starts with another edge length. Hand-written files
 * cover what the loader accepts and what it must refuse without touching the table. Edge 256 with
 * a full table takes a separate route, as an embedded PNG.
 */
#include "lv/foundation/json.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QFile>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The edge lengths are asserted first because the loop indexes b with a's entry count. A failed
// assertion leaves this helper, not the calling test. A tolerance of 0 demands equal values.
void expect_equal_entries(const lv::lut_rgba_variable& a, const lv::lut_rgba_variable& b, float tolerance)
{
    ASSERT_EQ(a.edge_length(), b.edge_length());
    for (std::size_t i = 0; i < a.entry_count(); ++i) {
        EXPECT_NEAR(a.entries()[i].blue, b.entries()[i].blue, tolerance) << i;
        EXPECT_NEAR(a.entries()[i].green, b.entries()[i].green, tolerance) << i;
        EXPECT_NEAR(a.entries()[i].red, b.entries()[i].red, tolerance) << i;
        EXPECT_NEAR(a.entries()[i].alpha, b.entries()[i].alpha, tolerance) << i;
    }
}

} // namespace

TEST(lut_lvlut, identity_edge_2_members_and_values)
{
    QTemporaryDir dir;
    lv::lut_rgba_variable lut(2, true);
    lut.set_title("identity");
    const QString path = dir.filePath("a.lvlut");
    ASSERT_TRUE(lut.save_as_lvlut(path, "my lut", "Tonequill", "Ana"));
    const lv::json::value root = lv::json::interpret(read_file(path).toStdString());
    ASSERT_EQ(root.type, lv::json::type_object);
    std::vector<std::string> keys;
    for (const auto& m : root.members)
        keys.push_back(m.key);
    // The member order is part of the expectation, and the numeric indices below depend on it: 1
    // is the uuid, 5 the edge length.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "uuid", "title", "program_name", "author_name", "edge_length",
                                              "values"}));
    EXPECT_EQ(root.members[0].val.text, "my lut");
    EXPECT_EQ(root.members[2].val.text, "identity");
    EXPECT_EQ(root.members[5].val.integer, 2);
    const QByteArray text = read_file(path);
    // Looks at the raw text because parsing would hide the six decimals and the nesting.
    EXPECT_TRUE(text.contains("\"values\": [[0.000000, 0.000000, 0.000000, 1.000000], ")) << text.constData();
    EXPECT_TRUE(text.contains("[1.000000, 1.000000, 1.000000, 1.000000]]")) << text.constData();

    // A second save differs in its uuid only.
    const QString second = dir.filePath("b.lvlut");
    ASSERT_TRUE(lut.save_as_lvlut(second, "my lut", "Tonequill", "Ana"));
    const lv::json::value other = lv::json::interpret(read_file(second).toStdString());
    EXPECT_NE(root.members[1].val.text, other.members[1].val.text);
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(root.members[1].val.text.size(), 38u) << "braced UUID";

    // Saving does not create missing folders; it reports failure through its return value.
    EXPECT_FALSE(lut.save_as_lvlut(dir.filePath("missing/folder/c.lvlut"), "n", "p", "a"));
}

TEST(lut_lvlut, round_trip_keeps_channel_order_and_title)
{
    QTemporaryDir dir;
    lv::lut_rgba_variable lut(17);
    // Blue repeats every 7 entries, red every 5, and green is constant, so swapped channels or
    // shifted entries show up. The values are multiples of 1/8, which six decimals hold exactly.
    for (std::size_t i = 0; i < lut.entry_count(); ++i)
        lut.entries()[i] = {float(i % 7) / 8.0f, 0.25f, float(i % 5) / 4.0f, 1.0f};
    lut.set_title("warm \"look\"");
    const QString path = dir.filePath("round.lvlut");
    ASSERT_TRUE(lut.save_as_lvlut(path, "n", "p", "a"));

    lv::lut_rgba_variable back(2);
    back.load_lvlut(path);
    EXPECT_EQ(back.title(), "warm \"look\"");
    expect_equal_entries(lut, back, 1e-6f);
}

TEST(lut_lvlut, integers_read_as_numbers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("int.lvlut");
    // Each inner array is blue, green, red, alpha. The file has no name, uuid, program or author,
    // and still loads.
    write_file(path, "{\"title\":\"t\",\"edge_length\":2,\"values\":[[1,0,0,1],[0,1,0,1],[0,0,1,1],[1,1,1,1],"
                     "[0.5,0.5,0.5,1],[0,0,0,1],[0,0,0,1],[0,0,0,1]]}");
    lv::lut_rgba_variable lut(2);
    lut.load_lvlut(path);
    EXPECT_EQ(lut.entries()[0].blue, 1.0f);
    EXPECT_EQ(lut.entries()[2].red, 1.0f);
    EXPECT_EQ(lut.entries()[4].green, 0.5f);
}

TEST(lut_lvlut, bad_files_leave_the_lut_unchanged)
{
    QTemporaryDir dir;
    // Edge 2 needs 2 * 2 * 2 = 8 entries, so both 2 and 9 are refused. The edge must also be a
    // number of a sensible size, and the text in values_full must decode to an image.
    const char* files[] = {
        "not json at all",
        "[1, 2, 3]",
        "{\"edge_length\":1,\"values\":[]}",
        "{\"edge_length\":\"17\",\"values\":[]}",
        "{\"edge_length\":100000,\"values\":[]}",
        "{\"edge_length\":-5}",
        "{\"edge_length\":2,\"values\":[[0,0,0,1],[0,0,0,1]]}",
        "{\"edge_length\":2}",
        "{\"edge_length\":2,\"values\":[[0,0,0,1],[0,0,0,1],[0,0,0,1],[0,0,0,1],[0,0,0,1],[0,0,0,1],[0,0,0,1],"
        "[0,0,0,1],[0,0,0,1]]}",
        "{\"edge_length\":256,\"values_full\":\"AAAA\"}",
        "{\"edge_length\":3,\"values\":[[0,0,0,1],",
    };
    // Edge 3 differs from the edge 2 used in several bad files, so a load that stopped halfway
    // would show in the edge length too. None of the files has a title, so a cleared title would
    // also show.
    lv::lut_rgba_variable lut(3, true);
    lut.set_title("kept");
    const lv::lut_rgba_variable original(lut);
    int n = 0;
    for (const char* text : files) {
        const QString path = dir.filePath(QString("bad%1.lvlut").arg(n++));
        write_file(path, text);
        lut.load_lvlut(path);
        EXPECT_EQ(lut.title(), "kept") << text;
        expect_equal_entries(original, lut, 0.0f);
    }
    lut.load_lvlut(dir.filePath("does-not-exist.lvlut"));
    EXPECT_EQ(lut.edge_length(), 3u);
}

TEST(lut_lvlut, edge_256_full_table_round_trip)
{
    QTemporaryDir dir;
    lv::lut_rgba_variable lut(256);
    lut.allocate_full_table();
    std::uint8_t* table = lut.full_table();
    // The first three bytes spell the cell number, lowest byte first: cell 66051 (0x010203) gets
    // 3, 2, 1. The fourth cycles through 255, 254 and 253, so that alpha has to survive as well.
    for (std::size_t i = 0; i < lv::lut_rgba_variable::full_table_size; ++i) {
        table[4 * i + 0] = std::uint8_t(i);
        table[4 * i + 1] = std::uint8_t(i >> 8);
        table[4 * i + 2] = std::uint8_t(i >> 16);
        table[4 * i + 3] = std::uint8_t(255 - (i % 3));
    }
    const QString path = dir.filePath("full.lvlut");
    ASSERT_TRUE(lut.save_as_lvlut(path, "full", "p", "a"));
    EXPECT_TRUE(read_file(path).contains("\"values_full\": \"iVBORw0KGgo")) << "Base64 of a PNG signature";

    lv::lut_rgba_variable back(2);
    back.load_lvlut(path);
    ASSERT_EQ(back.edge_length(), 256u);
    // Asserted before the comparison, which reads through the table pointer.
    ASSERT_TRUE(back.has_full_table());
    EXPECT_EQ(0, std::memcmp(back.full_table(), lut.full_table(), lv::lut_rgba_variable::full_table_size * 4));
}
