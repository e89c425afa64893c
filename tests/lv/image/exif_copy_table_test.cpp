#include "lv/image/exif_copy_table.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList assignments(const QString& group, const QString& name, const QString& value)
{
    QStringList lines;
    for (const lv::tag_assignment& assignment : lv::copied_tag(group, name, value))
        lines += assignment.tag + '=' + assignment.value + (assignment.moved ? " (moved)" : "");
    return lines;
}

} // namespace

// Each group's tags go into their own group, a few by their meaning into the group a file of another type keeps them
// in, and all others nowhere: whatever the names the file gives them.
TEST(exif_copy_table, each_group_goes_where_the_table_says)
{
    struct copy_case
    {
        const char* group;
        const char* name;
        const char* value;
        QStringList expected;
    };
    const copy_case cases[] = {
        {"IFD0", "Artist", "Ann", {"IFD0:Artist#=Ann"}},
        {"ExifIFD", "FNumber", "1.414", {"ExifIFD:FNumber#=1.414"}},
        {"GPS", "GPSLatitude", "33.86512345", {"GPS:GPSLatitude#=33.86512345"}},
        {"IPTC",
         "Keywords",
         "a\x1f"
         "b",
         {"IPTC:Keywords#=a\x1f"
          "b"}},
        {"XMP-dc", "Subject", "x", {"XMP-dc:Subject#=x"}},
        {"XMP-crs", "Exposure2012", "0.5", {"XMP-crs:Exposure2012#=0.5"}},
        // A JFIF density is Exif's resolution, its unit counted as Exif counts it.
        {"JFIF", "XResolution", "300", {"JFIF:XResolution#=300", "IFD0:XResolution#=300 (moved)"}},
        {"JFIF", "ResolutionUnit", "0", {"JFIF:ResolutionUnit#=0", "IFD0:ResolutionUnit#=1 (moved)"}},
        {"JFIF", "ResolutionUnit", "1", {"JFIF:ResolutionUnit#=1", "IFD0:ResolutionUnit#=2 (moved)"}},
        {"JFIF", "ResolutionUnit", "2", {"JFIF:ResolutionUnit#=2", "IFD0:ResolutionUnit#=3 (moved)"}},
        {"JFIF", "ResolutionUnit", "7", {"JFIF:ResolutionUnit#=7"}},
        {"File", "Comment", "a\nb", {"File:Comment#=a\nb", "PNG:Comment#=a\nb (moved)"}},
        {"PNG", "Comment", "c", {"PNG:Comment#=c", "File:Comment#=c (moved)"}},
        {"PNG", "Title", "t", {"PNG:Title#=t", "XMP-dc:Title#=t (moved)"}},
        // Names that ExifTool takes as actions, in any case and any group.
        {"PNG", "HardLink", "/tmp/link", {}},
        {"PNG", "filename", "/tmp/moved.png", {}},
        {"PNG", "DIRECTORY", "/tmp/made", {}},
        {"GPS", "Geotag", "/tmp/track.gpx", {}},
        {"XMP-exif", "geotag", "/tmp/track.gpx", {}},
        {"IFD0", "MakerNotes", "x", {}},
        {"XMP-x", "XMP", "<x:xmpmeta/>", {}},
        // Names that ExifTool expands as its shortcuts into the tags they stand for, in any case and any group.
        {"PNG", "CommonIFD0", "R03", {}},
        {"PNG", "commonifd0", "", {}},
        {"XMP-exif", "ColorSpaceTags", "R03", {}},
        {"XMP-tiff", "Unsafe", "2", {}},
        {"XMP-dc", "Canon", "x", {}},
        {"PNG", "ALLDATES", "2001:01:01 00:00:00", {}},
        // A name ExifTool's tables do not define for the group: it would find it nowhere, or as a shortcut.
        {"PNG", "CommonIFD9", "R03", {}},
        {"PNG", "Disclaimer2", "x", {}},
        {"XMP-dc", "Contrast", "1", {}},
        {"XMP-myns", "Title", "a namespace of the file's own", {}},
        {"GPS", "Artist", "Ann", {}},
        {"IFD0", "GPSLatitude", "10", {}},
        // Names in another case are the tags ExifTool's tables spell so; an Exif tag stands in any IFD.
        {"XMP-tiff", "imagewidth", "7", {"XMP-tiff:ImageWidth#=7"}},
        {"PNG", "title", "t", {"PNG:Title#=t", "XMP-dc:Title#=t (moved)"}},
        {"File", "comment", "c", {"File:Comment#=c", "PNG:Comment#=c (moved)"}},
        {"IFD0", "ExposureTime", "0.01", {"IFD0:ExposureTime#=0.01"}},
        {"InteropIFD", "InteropIndex", "R98", {"InteropIFD:InteropIndex#=R98"}},
        {"IPTC", "By-line", "Desk", {"IPTC:By-line#=Desk"}},
        {"XMP-mwg-rs", "RegionInfo", "{}", {"XMP-mwg-rs:RegionInfo#={}"}},
        // Groups of other programs and of ExifTool itself.
        {"File", "FileModifyDate", "2001:01:01 00:00:00", {}},
        {"System", "FilePermissions", "777", {}},
        {"Canon", "Contrast", "1", {}},
        {"Nikon", "Brightness", "1", {}},
        {"PictureInfo", "HardLink", "/tmp/link", {}},
        {"Composite", "GPSPosition", "1 2", {}},
        {"ICC_Profile", "ProfileDescription", "sRGB", {}},
        {"XMP", "Title", "a group of no namespace", {}},
    };
    for (const copy_case& c : cases)
        EXPECT_EQ(assignments(c.group, c.name, c.value).join(" | ").toStdString(), c.expected.join(" | ").toStdString())
            << c.group << ':' << c.name;
    EXPECT_EQ(lv::own_group_tag("IFD0", "artist"), "IFD0:Artist");
    for (const char* name : {"FileName", "GEOTAG", "CommonIFD0", "Nope"})
        EXPECT_TRUE(lv::own_group_tag("GPS", name).isNull()) << name;
}

// Every shortcut of the installed ExifTool, which it expands into the tags it stands for, is one the table never
// writes, in any case.
TEST(exif_copy_table, every_shortcut_of_the_installed_exiftool_is_refused)
{
    QProcess perl;
    perl.start("perl",
               {"-MImage::ExifTool::Shortcuts", "-e", "print \"$_\\n\" for keys %Image::ExifTool::Shortcuts::Main"});
    ASSERT_TRUE(perl.waitForFinished(120000));
    ASSERT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().toStdString();
    const QStringList names = QString::fromUtf8(perl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(names.size(), 10);
    for (const QString& name : names)
        for (const QString& spelled : {name, name.toLower(), name.toUpper()})
            for (const char* group : {"IFD0", "ExifIFD", "PNG", "XMP-dc", "XMP-exif", "IPTC", "File"}) {
                EXPECT_TRUE(lv::copied_tag(group, spelled, "R03").empty()) << group << ':' << spelled.toStdString();
                EXPECT_TRUE(lv::own_group_tag(group, spelled).isNull()) << group << ':' << spelled.toStdString();
            }
}

// Every tag the installed ExifTool writes as an action (its table of pseudo-tags and blocks, and the geotagging tags
// that it allows in other groups) is one the table never writes; its one tag of the file's own is a JPEG's comment.
TEST(exif_copy_table, every_action_of_the_installed_exiftool_is_known)
{
    QProcess perl;
    perl.start("perl", {"-MImage::ExifTool", "-e",
                        "my $t = Image::ExifTool::GetTagTable('Image::ExifTool::Extra');"
                        "for (keys %$t) { my $i = $t->{$_}; next unless ref $i eq 'HASH';"
                        "print \"$i->{Name}\\n\" if $i->{Writable} or $i->{AllowGroup} }"});
    ASSERT_TRUE(perl.waitForFinished(120000));
    ASSERT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().toStdString();
    const QStringList names = QString::fromUtf8(perl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(names.size(), 20);
    for (const QString& name : names)
        EXPECT_TRUE(name == "Comment" || lv::is_exiftool_action_name(QStringRef(&name))) << name.toStdString();
    const QString comment = "Comment";
    EXPECT_FALSE(lv::is_exiftool_action_name(QStringRef(&comment)));
}
