/*
 * Pins the wildcard lists and the save filter string that freeimage_file_extensions returns. The
 * combined list must be the normal patterns followed by the raw ones, so an index into the raw
 * list becomes that index plus 48 in the combined one.
 */
#include "lv/image/freeimage_file_extensions.h"

#include <gtest/gtest.h>

using lv::freeimage_file_extensions;

TEST(freeimage_file_extensions, pattern_lists)
{
    const QStringList& normal = freeimage_file_extensions::filter_normal();
    const QStringList& raw = freeimage_file_extensions::filter_raw();
    const QStringList& all = freeimage_file_extensions::filter_all();
    EXPECT_EQ(normal.size(), 48);
    EXPECT_EQ(raw.size(), 42);
    // Fatal, unlike the two checks above: the indexes used below reach into this list.
    ASSERT_EQ(all.size(), 90);
    EXPECT_EQ(all.mid(0, 48), normal);
    EXPECT_EQ(all.mid(48), raw);
    EXPECT_EQ(&all, &freeimage_file_extensions::filter_all()); // one list for the process

    struct Case
    {
        const QStringList& list;
        int index;
        const char* pattern;
    };
    // The last index of each part guards its end; 64 in the combined list is 48 + 16, the raw
    // "*.hdr".
    const Case cases[] = {{normal, 0, "*.png"}, {normal, 18, "*.hdr"}, {normal, 47, "*.xpm"}, {normal, 38, "*.pic"},
                          {raw, 0, "*.3fr"},    {raw, 16, "*.hdr"},    {raw, 41, "*.x3f"},    {all, 18, "*.hdr"},
                          {all, 64, "*.hdr"},   {raw, 6, "*.cr2"},     {raw, 36, "*.rw2"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.list.at(c.index), c.pattern) << c.index;
    // Both parts hold this pattern, and joining them must not drop the duplicate.
    EXPECT_EQ(all.count("*.hdr"), 2);
    for (const char* absent : {"*.rwl", "*.srw", "*.heic"})
        EXPECT_FALSE(all.contains(absent)) << absent;
    for (const QString& pattern : all) {
        EXPECT_TRUE(pattern.startsWith("*."));
        EXPECT_EQ(pattern, pattern.toLower());
    }
}

TEST(freeimage_file_extensions, save_filter)
{
    EXPECT_EQ(freeimage_file_extensions::save_filter_normal(true),
              "JPEG(*.jpg *.jpeg);;PNG(*.png);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)");
    // Without the flag only the PNG entry goes; the others keep their order.
    EXPECT_EQ(freeimage_file_extensions::save_filter_normal(false),
              "JPEG(*.jpg *.jpeg);;TIFF(*.tif *.tiff);;Bitmap(*.bmp);;Tagra(*.tga *.tagra)");
}
