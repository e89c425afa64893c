/*
 * Exercises the main window's colour chart templates against real files in its template folder.
 * The fixture builds the window, empties that folder and puts in a fresh drop-down; a test then
 * writes files, has the window load them, and compares the held list, the combo box, the drop-down
 * rows and the folder. Storing runs the other way, from the window's chart points and radius fader
 * to a file that is read back. The tests set the window's members directly, and the point radius
 * is static, so the set-up resets it. Whatever answers a message box has to be in place before the
 * call that raises the box.
 */
#include "main_window/main_window.h"

#include "modal_answer.h"
#include "targets/named_file.h"
#include "test_support.h"

#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/radio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The points lie in a row at y 0.5 with x at 0.1, 0.2 and so on, so a point can be told by its x:
// the third of three is at 0.3. The name stays unset, as the tests expect a loaded template to be
// called after its file. Tests cut the result short with left() to get a file that no longer
// parses.
QByteArray template_json(float radius, int points, bool write_protected = false)
{
    color_chart_template chart;
    chart.radius = radius;
    chart.write_protected = write_protected;
    for (int n = 0; n < points; ++n) {
        color_chart_point_new p;
        p.x = 0.1f * static_cast<float>(n + 1);
        p.y = 0.5f;
        chart.points.push_back(p);
    }
    return chart_template_to_json(chart);
}

// A box without the wanted button is rejected, which is how QMessageBox::NoButton stands for a
// user closing the box. The fallback also keeps a box with unexpected buttons from staying open
// and blocking the test.
void answer(QMessageBox* box, QMessageBox::StandardButton button)
{
    if (QAbstractButton* b = box->button(button))
        b->click();
    else
        box->reject();
}

// The real window with the template folder emptied and a Set Colors drop-down like the header's.
class main_window_chart_templates : public testing::Test
{
protected:
    // The window comes first because it is what names the folder. The folder is removed and made
    // again so that no template from an earlier test is left in it. Nothing is loaded here: a test
    // writes its files and then calls color_chart_template_load() itself.
    void SetUp() override
    {
        window = std::make_unique<MainWindow>(nullptr);
        folder = window->location_color_chart;
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        window->bt_set_colors = new lv::button_combobox(QString(), 300, 54, window.get(), window.get());
        window->layout_template_rows = new QGridLayout;
        window->layout_template_rows->setContentsMargins(0, 0, 0, 0);
        window->layout_template_rows->setSpacing(0);
        window->bt_set_colors->popup->box_layout->addLayout(window->layout_template_rows);
        // This static member outlives the window, so a radius applied by one test would otherwise
        // still be set in the next.
        color_chart_point_new::radius = 2.0f;
    }
    void TearDown() override { window.reset(); }

    QString file(const QString& name) const { return folder + "/" + name; }
    // Hidden files are listed too, so a leftover temporary file or a stored ".hidden" would show
    // up in a comparison. The order is case-sensitive, with capitals first: "Locked.cct" comes
    // before "a.cct".
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QStringList held_names() const
    {
        QStringList names;
        for (const color_chart_template& t : window->color_chart_templates)
            names << t.name;
        return names;
    }
    // Column 0 holds the button with the template's name, which applies it, and column 1 the one
    // that deletes it. An empty cell, or one holding something other than a push button, gives
    // null.
    QPushButton* row_button(int row, int column) const
    {
        QLayoutItem* item = window->layout_template_rows->itemAtPosition(row, column);
        return item ? qobject_cast<QPushButton*>(item->widget()) : nullptr;
    }
    QPushButton* row_of(const QString& name, int column) const
    {
        // Templates start at row 1, as row 0 has no button. The last round looks one row past the
        // end of the grid, where itemAtPosition() finds nothing and row_button() gives null.
        for (int row = 1; row <= window->layout_template_rows->rowCount(); ++row)
            if (QPushButton* b = row_button(row, 0); b && b->text() == name)
                return row_button(row, column);
        return nullptr;
    }

    std::unique_ptr<MainWindow> window;
    QString folder;
};

TEST_F(main_window_chart_templates, loading_lists_files_in_name_order_with_a_row_each)
{
    // An empty folder is no error: the list and the combo box stay empty and the popup has the
    // height of one row, 30 + 24 = 54.
    window->color_chart_template_load();
    EXPECT_TRUE(window->color_chart_templates.empty());
    EXPECT_EQ(window->combo_color_chart_template->count(), 0);
    EXPECT_EQ(window->bt_set_colors->popup->size(), QSize(300, 54));

    write_file(file("b.cct"), template_json(2, 1));
    write_file(file("a.cct"), template_json(2, 2));
    write_file(file("Z.cct"), template_json(3, 3));
    write_file(file("extra.CCT"), template_json(2, 1));
    write_file(file("Studio.old.cct"), template_json(2, 1));
    // The first 40 bytes are no complete JSON. The file is still listed under its name, but
    // without points and with a read_error, so the user can see it and delete it.
    write_file(file("broken.cct"), template_json(2, 4).left(40));
    write_file(file("notes.txt"), "x");
    window->color_chart_template_load();
    // Just the last suffix is taken off, so "Studio.old.cct" becomes "Studio.old", and ".CCT"
    // counts as the suffix too. In this order index 1 is "Z" with its three points and index 4 is
    // "broken"; the checks below rely on that.
    const QStringList expected = {"Studio.old", "Z", "a", "b", "broken", "extra"};
    EXPECT_EQ(held_names(), expected);
    EXPECT_EQ(window->color_chart_templates[1].points.size(), 3u);
    EXPECT_TRUE(window->color_chart_templates[4].points.empty());
    EXPECT_FALSE(window->color_chart_templates[4].read_error.isEmpty());
    ASSERT_EQ(window->combo_color_chart_template->count(), 6);
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(window->combo_color_chart_template->itemText(n), expected[n]);
        ASSERT_NE(row_button(n + 1, 0), nullptr);
        EXPECT_EQ(row_button(n + 1, 0)->text(), expected[n]);
        EXPECT_EQ(row_button(n + 1, 0)->height(), 30);
        ASSERT_NE(row_button(n + 1, 1), nullptr);
        EXPECT_EQ(row_button(n + 1, 1)->size(), QSize(18, 18));
    }
    EXPECT_EQ(row_button(0, 0), nullptr);
    // Six templates and the row above them make seven rows of 30, plus 24: a height of 234.
    EXPECT_EQ(window->bt_set_colors->popup->size(), QSize(300, 7 * 30 + 24));

    // Loading again replaces everything; the old rows go once the events are processed.
    window->color_chart_template_load();
    // Deferred deletions are not carried out by themselves while the test body runs, so they are
    // sent by hand. Then six rows of two buttons make 12 items; old rows still in the layout would
    // raise the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->combo_color_chart_template->count(), 6);
    EXPECT_EQ(window->layout_template_rows->count(), 12);
}

TEST_F(main_window_chart_templates, storing_the_chart_writes_its_file_and_refuses_unsafe_or_clashing_names)
{
    write_file(file("Locked.cct"), template_json(2, 1, true));
    window->color_chart_template_load();
    window->color_chart_points.resize(2);
    window->color_chart_points[1].x = 0.25f;
    // The fader counts in hundredths of the radius, so 300 is stored as 3.0.
    window->fader_point_radius->set_value(300, false);
    ASSERT_TRUE(window->color_chart_template_add(QStringLiteral("Studio")));
    const color_chart_template stored = read_chart_template_file(file("Studio.cct"));
    EXPECT_EQ(stored.radius, 3.0f);
    ASSERT_EQ(stored.points.size(), 2u);
    EXPECT_EQ(stored.points[1].x, 0.25f);
    EXPECT_TRUE(window->color_chart_template_exists(QStringLiteral("Studio")));
    // Names are compared with their case, so "studio" is a different template from "Studio".
    EXPECT_FALSE(window->color_chart_template_exists(QStringLiteral("studio")));
    // "Locked" sorts before "Studio", which puts the new template at index 1.
    EXPECT_EQ(window->combo_color_chart_template->itemText(1), QStringLiteral("Studio"));

    // Refused with a message: nothing is written and nothing is held.
    const QStringList before = files();
    // "Stu?dio" and "Stu*dio" would both turn into "Studio", stored above, if the forbidden
    // character were just dropped. They have to be refused, not cleaned up and written over that
    // template.
    for (const char* name : {"a/b:c", "..", "x..y", ".hidden", "?.hidden", "***", "tab\tname", "Stu?dio", "Stu*dio"}) {
        modal_answer box([](QMessageBox* b) { answer(b, QMessageBox::Ok); });
        EXPECT_FALSE(window->color_chart_template_add(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(box.came()) << name;
        EXPECT_EQ(files(), before) << name;
        EXPECT_FALSE(window->color_chart_template_exists(QString::fromUtf8(name))) << name;
    }

    // Storing under an existing ordinary name replaces its points and keeps its place.
    window->color_chart_points.resize(5);
    ASSERT_TRUE(window->color_chart_template_add(QStringLiteral("Studio")));
    EXPECT_EQ(read_chart_template_file(file("Studio.cct")).points.size(), 5u);
    // Still "Locked" and "Studio": the points went from two to five without a second entry of the
    // same name.
    EXPECT_EQ(window->color_chart_templates.size(), 2u);

    // A pre-defined template is never overwritten.
    const QByteArray locked = read_file(file("Locked.cct"));
    {
        modal_answer box([](QMessageBox* b) {
            EXPECT_EQ(b->windowTitle(), QStringLiteral("Can't overwrite pre defined templates"));
            answer(b, QMessageBox::Ok);
        });
        EXPECT_FALSE(window->color_chart_template_add(QStringLiteral("Locked")));
        EXPECT_TRUE(box.came());
    }
    EXPECT_EQ(read_file(file("Locked.cct")), locked);
}

// Templates and saved chart colours follow one set of name rules with one set of answers: names that would
// leave the folder, hide what they say (bidirectional and zero-width marks, a byte order mark) or say nothing
// are refused with the same reason by both.
TEST_F(main_window_chart_templates, both_kinds_of_named_file_refuse_a_name_with_one_answer)
{
    const QString control = QStringLiteral("The name can't contain control characters.");
    const QString empty = QStringLiteral("The name can't be empty.");
    // Some names break more than one rule, and the expected answer fixes which rule speaks. A tab
    // and a space give the empty answer although a tab is a control character. "*.hidden" gives
    // the dot answer although it starts with a star, and "<> " has nothing left that a file name
    // could use.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abc") + QChar(0x202E) + QStringLiteral("gpj"), control},
        {QChar(0x200E) + QStringLiteral("Studio"), control},
        {QChar(0xFEFF) + QStringLiteral("Studio"), control},
        {QStringLiteral("   "), empty},
        {QStringLiteral("\t "), empty},
        {QStringLiteral("a/b"), QStringLiteral("The name can't contain / or \\.")},
        {QStringLiteral("a\\b"), QStringLiteral("The name can't contain / or \\.")},
        {QStringLiteral("up..here"), QStringLiteral("The name can't contain \"..\".")},
        {QStringLiteral(".hidden"), QStringLiteral("The name can't start with a dot.")},
        {QStringLiteral("*.hidden"), QStringLiteral("The name can't start with a dot.")},
        {QStringLiteral("<> "),
         QStringLiteral("The name consists only of characters that can't be part of a file name.")},
    };
    window->color_chart_template_load();
    window->color_chart_points.resize(2);
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name.toStdString());
        QString title;
        QString text;
        modal_answer box([&](QMessageBox* b) {
            title = b->windowTitle();
            text = b->text();
            answer(b, QMessageBox::Ok);
        });
        EXPECT_FALSE(window->color_chart_template_add(name));
        EXPECT_TRUE(box.came());
        EXPECT_EQ(title, QStringLiteral("Can't save the template"));
        EXPECT_EQ(text, reason);
        EXPECT_FALSE(window->color_chart_template_exists(name));
        QString why;
        // Saved chart colours hand their reason back through the pointer, while templates show
        // theirs in a box; the text has to be the same.
        EXPECT_FALSE(window->color_chart_saved_colors_add(name, &why));
        EXPECT_EQ(why, reason);
        EXPECT_TRUE(files().isEmpty());
    }
    // A name that breaks no rule has no answer, and the template is stored.
    EXPECT_TRUE(file_name_refusal(QStringLiteral("Caf\u00E9 \u00FCber")).isEmpty());
    EXPECT_TRUE(window->color_chart_template_add(QStringLiteral("Caf\u00E9 \u00FCber")));
    EXPECT_EQ(files(), QStringList{QStringLiteral("Caf\u00E9 \u00FCber.cct")});
}

TEST_F(main_window_chart_templates, saving_never_touches_unreadable_or_foreign_files)
{
    const QByteArray broken = template_json(2, 4).left(50);
    write_file(file("broken.cct"), broken);
    write_file(file("good.cct"), template_json(2, 2));
    write_file(file("extra.CCT"), "{}");
    window->color_chart_template_load();
    // Placed into the folder after the list was read: a save must leave it alone.
    write_file(file("later.cct"), "later");

    ASSERT_TRUE(window->color_chart_template_add(QStringLiteral("new")));
    // An empty text means that saving all held templates met no failure. The unreadable one is
    // held as well, without points, so writing it out would destroy what the user could still
    // rescue from its file.
    EXPECT_TRUE(window->color_chart_template_save().isEmpty());
    EXPECT_EQ(read_file(file("broken.cct")), broken);
    EXPECT_EQ(read_file(file("later.cct")), QByteArray("later"));
    // A held template goes back to the file it came from, whatever the case of its suffix.
    EXPECT_TRUE(read_chart_template_file(file("extra.CCT")).read_error.isEmpty());
    EXPECT_EQ(read_chart_template_file(file("good.cct")).points.size(), 2u);
    // There is no "extra.cct" beside "extra.CCT", which a save that built the path from the name
    // alone would have left here.
    EXPECT_EQ(files(), QStringList({"broken.cct", "extra.CCT", "good.cct", "later.cct", "new.cct"}));

    // A file placed meanwhile is not overwritten by a template of that name either.
    modal_answer box([](QMessageBox* b) { answer(b, QMessageBox::Ok); });
    // The window never loaded "later", so its own list cannot reveal the clash; the refusal has to
    // come from the file on disk.
    EXPECT_FALSE(window->color_chart_template_add(QStringLiteral("later")));
    EXPECT_TRUE(box.came());
    EXPECT_EQ(read_file(file("later.cct")), QByteArray("later"));
    // Nor is the unreadable file replaced by storing under its name.
    modal_answer box2([](QMessageBox* b) { answer(b, QMessageBox::Ok); });
    EXPECT_FALSE(window->color_chart_template_add(QStringLiteral("broken")));
    EXPECT_TRUE(box2.came());
    EXPECT_EQ(read_file(file("broken.cct")), broken);
}

TEST_F(main_window_chart_templates, deleting_a_row_deletes_its_own_file_only)
{
    write_file(file("a.cct"), template_json(2, 1));
    write_file(file("b.cct"), template_json(2, 1));
    write_file(file("broken.cct"), "{");
    write_file(file("Locked.cct"), template_json(2, 1, true));
    window->color_chart_template_load();

    struct case_t
    {
        const char* row;
        QMessageBox::StandardButton reply;
        QStringList files_after;
    };
    // The cases run in order on one window and each starts from the files the one before left: "a"
    // survives No and a closed box, and goes with Yes. An unreadable template can be deleted like
    // the others.
    const case_t cases[] = {
        {"a", QMessageBox::No, {"Locked.cct", "a.cct", "b.cct", "broken.cct"}},
        {"a", QMessageBox::NoButton, {"Locked.cct", "a.cct", "b.cct", "broken.cct"}}, // box closed
        {"a", QMessageBox::Yes, {"Locked.cct", "b.cct", "broken.cct"}},
        {"broken", QMessageBox::Yes, {"Locked.cct", "b.cct"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.row);
        // The button is looked up anew in each round, since a deletion can replace the rows.
        QPushButton* trash = row_of(QString::fromUtf8(c.row), 1);
        ASSERT_NE(trash, nullptr);
        modal_answer box([&](QMessageBox* b) { answer(b, c.reply); });
        trash->click();
        EXPECT_TRUE(*box.seen);
        // Rows waiting for deletion have to be gone before the next round, or row_of() could find
        // an old button by its text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(files(), c.files_after);
        EXPECT_EQ(window->combo_color_chart_template->count(), c.files_after.size());
    }

    // A pre-defined template stays after Yes, with a message.
    QPushButton* trash = row_of(QStringLiteral("Locked"), 1);
    ASSERT_NE(trash, nullptr);
    // The question, then the refusal: every box is answered and its title kept.
    QStringList titles;
    // A repeating timer is used because two boxes follow one another here. It starts before the
    // click, which does not return while the question is open.
    QTimer every_box;
    QObject::connect(&every_box, &QTimer::timeout, [&] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!b || !b->isVisible())
            return;
        titles << b->windowTitle();
        // The question has a Yes button and the refusal has none, so the same handler answers
        // both.
        answer(b, b->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
    });
    every_box.start(10);
    trash->click();
    // The refusal is reported after the click.
    EXPECT_TRUE(QTest::qWaitFor([&titles] { return titles.size() >= 2; }, 5000));
    every_box.stop();
    EXPECT_EQ(titles, QStringList({"Delete Color Chart Template?", "Can't delete pre defined templates"}));
    EXPECT_EQ(files(), QStringList({"Locked.cct", "b.cct"}));
    EXPECT_TRUE(window->color_chart_template_exists(QStringLiteral("Locked")));
}

TEST_F(main_window_chart_templates, a_row_applies_its_points_and_radius_to_the_chart)
{
    write_file(file("Wide.cct"), template_json(2.5f, 3));
    window->color_chart_template_load();
    // Another mode is set first so that the change to mode 1 made by applying the template can be
    // seen.
    window->set_mode(2);
    // These entries belong to the points about to be replaced. If they were kept, they would mark
    // points of the new chart as deleted or selected.
    window->color_chart_deleted_points = {1, 2};
    window->color_chart_points_selected = {0};
    QPushButton* apply = row_of(QStringLiteral("Wide"), 0);
    ASSERT_NE(apply, nullptr);
    apply->click();
    EXPECT_EQ(window->mode, 1);
    ASSERT_EQ(window->color_chart_points.size(), 3u);
    EXPECT_FLOAT_EQ(window->color_chart_points[2].x, 0.3f);
    EXPECT_TRUE(window->color_chart_deleted_points.empty());
    EXPECT_TRUE(window->color_chart_points_selected.empty());
    // The radius of 2.5 reaches both the fader, in hundredths, and the static radius of the
    // points.
    EXPECT_FLOAT_EQ(window->fader_point_radius->get_value(), 250.0f);
    EXPECT_FLOAT_EQ(color_chart_point_new::radius, 2.5f);

    // Refused while saved chart colours stand in for the Reference image.
    window->color_chart_points.clear();
    window->rb_color_chart_saved_after_colors->setChecked(true);
    modal_answer box([](QMessageBox* b) {
        EXPECT_EQ(b->windowTitle(), QStringLiteral("Load a Reference Image First"));
        answer(b, QMessageBox::Ok);
    });
    apply->click();
    EXPECT_TRUE(box.came());
    EXPECT_TRUE(window->color_chart_points.empty());
}

} // namespace
