/*
 * Checks the size limit of copy_builtin_file at its edge, with sources of 4095, 4096 and 4097
 * bytes made on the spot. The first two must arrive byte for byte; the third must be refused with
 * a message and leave nothing under its name. A final listing of the destination folder catches
 * leftovers.
 */
#include "targets/builtin_copy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(builtin_copy, a_file_of_the_largest_size_is_copied_and_one_byte_more_is_refused)
{
    constexpr qint64 most = 4096;
    // The sources get a folder of their own, so the listing at the end shows just what the copying
    // left behind.
    QTemporaryDir sources, folder;
    struct row
    {
        const char* name;
        qint64 size;
        bool copied;
    };
    const row rows[] = {{"smaller.cct", most - 1, true}, {"largest.cct", most, true}, {"larger.cct", most + 1, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString source = sources.filePath(r.name);
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray bytes(int(r.size), 'c');
        ASSERT_EQ(file.write(bytes), r.size);
        file.close();

        QString error;
        const QString destination = folder.filePath(r.name);
        EXPECT_EQ(copy_builtin_file(source, destination, most, &error), r.copied) << error.toStdString();
        if (r.copied) {
            EXPECT_EQ(read_file(destination), bytes);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String("too large"))) << error.toStdString();
            EXPECT_FALSE(QFile::exists(destination));
        }
    }
    // Nothing but the two copies is left in the folder, hidden temporary files included.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("largest.cct"), QStringLiteral("smaller.cct")}));
}

} // namespace
