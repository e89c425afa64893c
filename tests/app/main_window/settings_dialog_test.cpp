#include "main_window/settings_dialog.h"

#include "main_window/main_window.h"
#include "targets/builtin_copy.h"

#include "lv/widgets/checkbox_flat.h"
#include "lv/widgets/clickable_label.h"
#include "lv/widgets/combobox_flat.h"
#include "lv/widgets/lineedit.h"
#include "modal_answer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString test_chart = "Zz Test Chart";

class settings_dialog_test : public testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<MainWindow>(nullptr);
        for (const QString& folder : {window->location_color_chart, window->location_color_chart_saved_colors})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder + "/" + name);
    }
    void TearDown() override
    {
        window.reset();
        QSettings().clear();
    }

    QPushButton* ok_button(dialog_settings& dialog) const
    {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Ok")
                return button;
        return nullptr;
    }

    static QByteArray bytes_of(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The folder's entries, hidden ones included, so that a leftover temporary file shows.
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(settings_dialog_test, shows_and_writes_the_three_settings)
{
    struct case_t
    {
        QVariant author, lang, full_res; // invalid: not stored
        QString shown_author, shown_language;
        bool shown_full_res;
    };
    const case_t cases[] = {
        {QVariant(), QVariant(), QVariant(), "", "English", false},
        {"Ann Lee", "de", true, "Ann Lee", "Deutsch", true},
        {"x", "fr", false, "x", "English", false},
        {"x", "en", false, "x", "English", false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.lang.toString().toStdString());
        QSettings stored;
        stored.clear();
        for (const auto& [key, value] : {std::pair<const char*, QVariant>{"settings_author", c.author},
                                         {"lang", c.lang},
                                         {"photoshop_transfer_full_res", c.full_res}})
            if (value.isValid())
                stored.setValue(key, value);
        stored.sync();

        // Closed without Ok: shown as stored, nothing written.
        {
            dialog_settings dialog(nullptr, window.get());
            EXPECT_EQ(dialog.windowTitle(), "Settings");
            EXPECT_EQ(dialog.lineedit_author->text(), c.shown_author);
            EXPECT_EQ(dialog.combo_language->currentText(), c.shown_language);
            EXPECT_EQ(dialog.checkbox_full_resolution->isChecked(), c.shown_full_res);
            dialog.lineedit_author->setText("changed");
            dialog.checkbox_full_resolution->toggle();
            dialog.show();
            dialog.close();
        }
        QSettings after;
        EXPECT_EQ(after.value("settings_author"), c.author);
        EXPECT_EQ(after.value("lang"), c.lang);
        EXPECT_EQ(after.value("photoshop_transfer_full_res"), c.full_res);

        // Ok writes all three; the label toggles the box as the box itself does.
        dialog_settings dialog(nullptr, window.get());
        dialog.show();
        dialog.lineedit_author->setText("Bo \"B\" Ek");
        dialog.combo_language->setCurrentIndex(dialog.combo_language->findText("Deutsch"));
        QTest::mouseClick(dialog.label_full_resolution, Qt::LeftButton);
        EXPECT_EQ(dialog.checkbox_full_resolution->isChecked(), !c.shown_full_res);
        ASSERT_NE(ok_button(dialog), nullptr);
        ok_button(dialog)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        QSettings written;
        EXPECT_EQ(written.value("settings_author").toString(), "Bo \"B\" Ek");
        EXPECT_EQ(written.value("lang").toString(), "de");
        EXPECT_EQ(written.value("photoshop_transfer_full_res").toBool(), !c.shown_full_res);
    }
}

TEST_F(settings_dialog_test, copies_a_builtin_template_for_its_owner_only)
{
    const QString folder = window->location_color_chart;
    {
        dialog_settings dialog(nullptr, window.get());
        const int index = dialog.combo_templates->findText(test_chart);
        ASSERT_GE(index, 0) << "the test's own built-in template is offered";
        EXPECT_EQ(dialog.combo_templates->currentIndex(), -1);
        // Sorted by path.
        QStringList offered;
        for (int i = 0; i < dialog.combo_templates->count(); ++i)
            offered << dialog.combo_templates->itemData(i).toString();
        QStringList sorted = offered;
        sorted.sort(Qt::CaseSensitive);
        EXPECT_EQ(offered, sorted);

        dialog.combo_templates->setCurrentIndex(index);
        emit dialog.combo_templates->activated(index);
        EXPECT_EQ(dialog.combo_templates->findText(test_chart), -1);
        EXPECT_EQ(dialog.combo_templates->currentIndex(), -1);
    }
    const QString copy = folder + "/" + test_chart + ".cct";
    EXPECT_EQ(entries(folder), QStringList{test_chart + ".cct"});
    EXPECT_EQ(bytes_of(copy), bytes_of(":/color_charts/" + test_chart + ".cct"));
    const QFile::Permissions owner_rw = QFile::ReadOwner | QFile::WriteOwner;
    EXPECT_EQ(QFileInfo(copy).permissions() &
                  (owner_rw | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              owner_rw);

    // Held now, so no longer offered.
    dialog_settings again(nullptr, window.get());
    EXPECT_EQ(again.combo_templates->findText(test_chart), -1);
    EXPECT_GE(again.combo_templates->findText("Zz Test Board"), 0);
}

TEST_F(settings_dialog_test, a_failed_copy_is_reported_and_leaves_nothing_behind)
{
    // Something that is not a template already holds the name: the copy must neither replace it nor
    // leave a partial file.
    const QString folder = window->location_color_chart;
    ASSERT_TRUE(QDir(folder).mkdir(test_chart + ".cct"));
    dialog_settings dialog(nullptr, window.get());
    const int index = dialog.combo_templates->findText(test_chart);
    ASSERT_GE(index, 0);
    QString title;
    modal_answer answer([&](QMessageBox* box) {
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    dialog.combo_templates->setCurrentIndex(index);
    emit dialog.combo_templates->activated(index);
    EXPECT_TRUE(answer.came());
    EXPECT_EQ(title, "Adding the Color Chart Template failed");
    EXPECT_TRUE(QFileInfo(folder + "/" + test_chart + ".cct").isDir());
    EXPECT_EQ(entries(folder), QStringList{test_chart + ".cct"});
    EXPECT_GE(dialog.combo_templates->findText(test_chart), 0) << "still offered";

    QString error;
    EXPECT_FALSE(copy_builtin_file(":/color_charts/missing.cct", folder + "/missing.cct", 1 << 20, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(
        copy_builtin_file(":/color_charts/" + test_chart + ".cct", folder + "/no such folder/x.cct", 1 << 20, &error));
    EXPECT_EQ(entries(folder), QStringList{test_chart + ".cct"});
}

TEST_F(settings_dialog_test, reference_colours_menu_copies_and_drops_the_entry)
{
    dialog_settings dialog(nullptr, window.get());
    QMenu* chart = nullptr;
    for (QAction* action : dialog.menu_reference_colors->actions())
        if (action->menu() && action->text() == test_chart)
            chart = action->menu();
    ASSERT_NE(chart, nullptr);
    auto texts = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions())
            list << action->text();
        return list;
    };
    ASSERT_EQ(texts(chart), (QStringList{"Digital", "Film"}));
    QMenu* film = chart->actions()[1]->menu();
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(texts(film), (QStringList{"Print", "Slide"}));
    EXPECT_EQ(texts(chart->actions()[0]->menu()), QStringList{"Neutral"});

    film->actions()[1]->trigger();
    const QString folder = window->location_color_chart_saved_colors;
    const QString name = test_chart + " - Film - Slide.ccsc";
    EXPECT_EQ(entries(folder), QStringList{name});
    EXPECT_EQ(bytes_of(folder + "/" + name), bytes_of(":/color_chart_saved_colors/" + name));
    EXPECT_EQ(QFileInfo(folder + "/" + name).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // Rebuilt without the copied entry.
    chart = nullptr;
    for (QAction* action : dialog.menu_reference_colors->actions())
        if (action->menu() && action->text() == test_chart)
            chart = action->menu();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(texts(chart->actions()[1]->menu()), QStringList{"Print"});
}

} // namespace
