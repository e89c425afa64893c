#include "lut_files/lut_mga.h"

#include "lut_file_test_support.h"

#include "lv/lut/lut_rgba_variable.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(write_mga_lut, header_lines)
{
    QTemporaryDir dir;
    const lv::lut_rgba_variable lut(2, true);
    struct case_t
    {
        const char* file;
        std::string program;
        QString author;
        std::string title;
        std::string filled_title;
        QStringList header;
    };
    const QStringList tail = {"#END",       "", "channel 3d",           "in 32768", "out 65536", "",
                              "format lut", "", "values red green blue"};
    const case_t cases[] = {
        {"grade.v1.mga", "Tonequill", "Ann", "", "grade.v1",
         QStringList{"#HEADER", "#filename: grade.v1.mga", "#type: Pandora 3D LUT file", "#format: 1.00",
                     "#created: Lumenvale - Tonequill", "#owner: Ann", "#title: grade.v1"} +
             tail},
        {"x.mga", "", "", "Given", "Given",
         QStringList{"#HEADER", "#filename: Given.mga", "#type: Pandora 3D LUT file", "#format: 1.00", "#created:  n/a",
                     "#owner: n/a", "#title: Given"} +
             tail},
        {"y.mga", "", "", "two\nlines \"q\"", "two\nlines \"q\"",
         QStringList{"#HEADER", "#filename: two lines 'q'.mga", "#type: Pandora 3D LUT file", "#format: 1.00",
                     "#created:  n/a", "#owner: n/a", "#title: two lines 'q'"} +
             tail},
        {"z.mga", "", "Ann\n#END \"x\"", "", "z",
         QStringList{"#HEADER", "#filename: z.mga", "#type: Pandora 3D LUT file", "#format: 1.00", "#created:  n/a",
                     "#owner: Ann #END 'x'", "#title: z"} +
             tail},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.file);
        std::string title = c.title;
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(write_mga_lut(lut, path, c.program, c.author, title));
        EXPECT_EQ(title, c.filled_title);
        const QStringList lines = read_lines(path);
        ASSERT_EQ(lines.size(), 16 + 32768);
        EXPECT_EQ(lines.mid(0, 16), c.header);
    }
}

TEST(write_mga_lut, rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.mga");
    struct case_t
    {
        const char* what;
        lv::lut_rgba_variable lut;
        std::vector<std::pair<int, QString>> rows;
    };
    const case_t cases[] = {
        // Blue fastest; the first column is three times the position in red-fastest order. The 8-bit grid
        // position of index 1 is 8, so its value is 8 * 257.
        {"identity",
         lv::lut_rgba_variable(32, true),
         {{0, "0\t0\t0\t0"},
          {1, "3072\t0\t0\t2056"},
          {32, "96\t0\t2056\t0"},
          {1024, "3\t2056\t0\t0"},
          {32767, "32765\t65535\t65535\t65535"}}},
        {"0.25", constant_lut(0.25f), {{0, "0\t16448\t16448\t16448"}}},
        {"outside 0..1 held", constant_lut(1.2f), {{7, "21504\t65535\t65535\t65535"}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        std::string title;
        ASSERT_TRUE(write_mga_lut(c.lut, path, "", "", title));
        const QStringList lines = read_lines(path);
        ASSERT_EQ(lines.size(), 16 + 32768);
        for (const auto& [row, text] : c.rows)
            EXPECT_EQ(lines[16 + row], text) << "row " << row;
    }
}

TEST(write_mga_lut, failure_leaves_no_file)
{
    QTemporaryDir dir;
    std::string title;
    EXPECT_FALSE(write_mga_lut(lv::lut_rgba_variable(2, true), dir.filePath("missing/x.mga"), "", "", title));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/x.mga")));

    // A write that fails after the file was opened (a full disk) leaves nothing behind either.
    const QString path = dir.filePath("full.mga");
    EXPECT_FALSE(write_under_file_size_limit(
        4096, [&] { return write_mga_lut(lv::lut_rgba_variable(32, true), path, "", "", title); }));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(write_mga_lut, ociochecklut_reads_the_values)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("affine.mga");
    std::string title;
    ASSERT_TRUE(write_mga_lut(affine_lut(32), path, "Tonequill", "Ann", title));
    const unsigned nodes[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 9, 13}, {31, 3, 7}, {31, 31, 31}};
    for (const auto& node : nodes) {
        float position[3];
        for (int c = 0; c < 3; ++c)
            position[c] = float(std::lround(node[c] * 255.0f / 31.0f)) / 255.0f;
        const auto expected = affine_colour(position[0], position[1], position[2]);
        const auto got = ocio_evaluate(path, node[0] / 31.0f, node[1] / 31.0f, node[2] / 31.0f);
        ASSERT_TRUE(got);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR((*got)[c], std::round(expected[c] * 255.0f) / 255.0f, 1e-4)
                << "node " << node[0] << " " << node[1] << " " << node[2] << " channel " << c;
    }
}

} // namespace
