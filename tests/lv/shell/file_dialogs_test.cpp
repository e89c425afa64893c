#include "lv/shell/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the file dialog once it is shown, from the event loop of its exec().
void when_dialog_shows(const std::function<void(QFileDialog*)>& act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

QLineEdit* name_field(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>("fileNameEdit");
}

// What a user does: picks the filter at `filter` (or keeps the first), types `name` when given, and presses Save.
std::function<void(QFileDialog*)> save_as(int filter, const QString& name = QString())
{
    return [filter, name](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        if (filter > 0)
            QTest::keyClick(types, Qt::Key_Down); // one down per step, as from the keyboard
        for (int i = 1; i < filter; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QLineEdit* field = name_field(dialog);
        ASSERT_NE(field, nullptr);
        if (!name.isNull()) {
            field->clear();
            QTest::keyClicks(field, name);
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    };
}

const QString lut_filters = "Cube (*.cube);;3DL (*.3dl);;ICC (*.icc);;MGA (*.mga)";

} // namespace

TEST(file_dialogs, filter_suffix)
{
    const std::pair<QString, QString> cases[] = {
        {"Cube (*.cube)", "cube"},
        {"JPEG(*.jpg *.jpeg)", "jpg"},
        {"TIFF (*.tif *.tiff)", "tif"},
        {"All files (*)", ""},
        {"Any (*.*)", ""},
        {"Named (name.*)", ""},
        {"Odd (*.t?f)", ""},
        {"*.png", "png"},
        {"", ""},
        {"Two (*.tar.gz)", ""},
        {"Spaces (  *.mga  )", "mga"},
    };
    for (const auto& [filter, suffix] : cases)
        EXPECT_EQ(lv::filter_suffix(filter), suffix) << filter.toStdString();
}

// The proposed name without a suffix is saved with the selected filter's suffix, also after switching the filter,
// also in a folder whose name has a dot; a typed suffix stays.
TEST(file_dialogs, save_adds_the_selected_filters_suffix)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    const QString dotted = dir.filePath("grades.2024");
    ASSERT_TRUE(QDir().mkpath(dotted));
    struct save_case
    {
        QString folder;
        int filter;
        QString typed; // null: the proposed name as it stands
        QString expected;
    };
    const save_case cases[] = {
        {dir.path(), 0, QString(), "tomatch_reference.cube"}, {dir.path(), 1, QString(), "tomatch_reference.3dl"},
        {dir.path(), 3, QString(), "tomatch_reference.mga"},  {dir.path(), 1, "grade", "grade.3dl"},
        {dir.path(), 0, "grade.CUBE", "grade.CUBE"},          {dir.path(), 0, "grade.txt", "grade.txt"},
        {dotted, 0, QString(), "tomatch_reference.cube"},
    };
    QWidget window;
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString() + " in " + c.folder.toStdString());
        QString proposed;
        when_dialog_shows([&](QFileDialog* dialog) {
            proposed = name_field(dialog) ? name_field(dialog)->text() : QString();
            save_as(c.filter, c.typed)(dialog);
        });
        const QString file =
            lv::get_save_file_name(&window, "Export", QDir(c.folder).filePath("tomatch_reference"), lut_filters);
        EXPECT_EQ(proposed, "tomatch_reference");
        EXPECT_EQ(file.toStdString(), QDir(c.folder).filePath(c.expected).toStdString());
    }
}

TEST(file_dialogs, save_opens_in_an_existing_folder_and_cancel_gives_nothing)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QString folder;
    QString proposed;
    when_dialog_shows([&](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        proposed = name_field(dialog)->text();
        dialog->reject();
    });
    // A fresh installation's pictures folder that does not exist yet, with the doubled separator of its default.
    const QString file =
        lv::get_save_file_name(nullptr, "Export", QDir::homePath() + "/no such folder//name", lut_filters);
    EXPECT_EQ(file, QString());
    EXPECT_EQ(folder, QDir::homePath());
    EXPECT_EQ(proposed, "name");
}

// An open dialog asked for by a child of a styled window is parented to the window and looks as the platform's
// dialogs do; it opens in the folder with an empty name.
TEST(file_dialogs, open_dialog_is_the_platforms_and_opens_in_the_folder)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    QWidget window;
    auto* styled = new QWidget(&window);
    styled->setStyleSheet("*{color: rgb(228,228,228);}");
    auto* child = new QWidget(styled);

    QFileDialog platform;
    platform.ensurePolished();
    QWidget* parent = nullptr;
    QPalette palette;
    QPalette field_palette;
    QString folder;
    QString name = "unset";
    when_dialog_shows([&](QFileDialog* dialog) {
        parent = dialog->parentWidget();
        palette = dialog->palette();
        field_palette = name_field(dialog)->palette();
        folder = dialog->directory().absolutePath();
        name = name_field(dialog)->text();
        dialog->reject();
    });
    EXPECT_EQ(lv::get_open_file_name(child, "Open", dir.path(), "Images (*.png)"), QString());
    EXPECT_EQ(parent, &window);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        EXPECT_EQ(palette.color(role), platform.palette().color(role)) << role;
        EXPECT_EQ(field_palette.color(role), name_field(&platform)->palette().color(role)) << role;
    }
    EXPECT_EQ(folder, QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(name, QString());
}
