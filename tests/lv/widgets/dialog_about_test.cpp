/*
 * Builds the about dialog with a temporary logo and a fixed version, then reads both back from its
 * child widgets. The credits label opens a second, modal dialog whose library list depends on the
 * two flags given beforehand. Because the press on that label returns only when the second dialog
 * closes, a queued timer does the reading and closing.
 */
#include "lv/widgets/clickable_label.h"
#include "lv/widgets/dialog_3rd_part_lib_info.h"
#include "lv/widgets/dialog_about.h"
#include "lv/foundation/global_storage.h"
#include "lv/widgets/label.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Library names are recognised by the exact style sheet of their labels, so a change to that style
// in the dialog must be repeated here or the list comes back empty.
QStringList library_names(QWidget& dialog)
{
    QStringList names;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->styleSheet() == "font-size:14px; font-weight:bold;")
            names << label->text();
    return names;
}

} // namespace

TEST(dialog_about, header_logo_version_and_credits)
{
    QTemporaryDir dir;
    // The 400 by 100 image is expected at 200 by 50, which keeps its 4:1 ratio.
    QImage logo(400, 100, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    logo.save(dir.path() + "/logo.png");
    lv::global_storage<std::string, std::string>::set("image_logo", (dir.path() + "/logo.png").toStdString());
    QCoreApplication::setApplicationVersion("1.3.0");

    lv::dialog_about about(nullptr, false, "#logobg{background-color:rgb(25,25,25);}", 70, 20);
    auto* header = about.findChild<QWidget*>("logobg");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 70);
    auto* logo_label = header->findChild<lv::label*>();
    ASSERT_NE(logo_label, nullptr);
    EXPECT_EQ(logo_label->size(), QSize(200, 50));
    bool version_found = false;
    for (QLabel* label : about.findChildren<QLabel*>())
        version_found |= label->text() == "1.3.0 - 64 Bit";
    EXPECT_TRUE(version_found);

    auto* credits = about.findChild<lv::clickable_label*>();
    ASSERT_NE(credits, nullptr);
    QTest::mousePress(credits, Qt::LeftButton); // no handler: nothing happens

    QStringList shown;
    about.default_3rdparty_libs(true, true);
    // Must be queued before the press: the timer fires in the event loop of the modal dialog, and
    // reject() lets the press return.
    QTimer::singleShot(0, [&] {
        auto* info = about.findChild<lv::dialog_3rd_part_lib_info*>();
        if (info) {
            shown = library_names(*info);
            info->reject();
        }
    });
    QTest::mousePress(credits, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.at(0), QString("Qt ") + qVersion());
    EXPECT_EQ(shown.at(1), "Exiftool");
    EXPECT_TRUE(shown.at(2).startsWith("FreeImage 3."));
    EXPECT_TRUE(shown.at(3).startsWith("Little CMS 2."));

    about.default_3rdparty_libs(false, false);
    QTimer::singleShot(0, [&] {
        const auto infos = about.findChildren<lv::dialog_3rd_part_lib_info*>();
        // The dialog from the first round may still be a child of the about dialog, so the newest
        // one is taken.
        shown = library_names(*infos.last());
        infos.last()->reject();
    });
    QTest::mousePress(credits, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{QString("Qt ") + qVersion()});
}

TEST(dialog_about, missing_licence_text)
{
    lv::dialog_3rd_part_lib_info info;
    info.add_library("Lib", "Description", ":/no/such/licence.txt");
    bool found = false;
    for (QTextEdit* edit : info.findChildren<QTextEdit*>())
        found |= edit->toPlainText() == "Could not open license text resource at :/no/such/licence.txt";
    EXPECT_TRUE(found);
}
