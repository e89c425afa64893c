/*
 * Tests two folding panels. The first animates its height between header and content: a click
 * flips the folded state at once, while state_changed arrives when the heights are final, so the
 * tests wait for that signal before measuring. The second is a cell of the grid layout and folds
 * by changing the height of the row that holds it.
 */
#include "lv/widgets/qt_widget_fold.h"
#include "lv/widgets/widget_fold.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Content whose size hint is 200 high.
QLayout* content_200()
{
    auto* layout = new QVBoxLayout;
    // The style's default margins would add to the 200 that the height checks count on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* block = new QWidget;
    block->setFixedHeight(200);
    layout->addWidget(block);
    return layout;
}

} // namespace

TEST(widget_fold, heights_follow_the_animation)
{
    for (const bool open : {true, false}) {
        lv::widget_fold fold("Panel", nullptr, 300, open);
        // Has to be read before the content is set, while the hint covers the header alone.
        const int header = fold.sizeHint().height();
        fold.set_content_layout(content_200());
        const int collapsed = open ? fold.maximumHeight() - 200 : header;
        // A panel that starts folded has no height limit until its first animation sets one.
        EXPECT_EQ(fold.maximumHeight(), open ? collapsed + 200 : QWIDGETSIZE_MAX) << open;
        QSignalSpy opened(&fold, &lv::widget_fold::opened);
        QSignalSpy closed(&fold, &lv::widget_fold::closed);
        QSignalSpy states(&fold, &lv::widget_fold::state_changed);

        fold.button->click();
        // Checked before the wait on purpose: the state must not depend on the animation.
        EXPECT_EQ(fold.is_folded(), open);
        ASSERT_TRUE(QTest::qWaitFor([&states] { return states.count() == 1; }, 2000));
        EXPECT_EQ(fold.maximumHeight(), open ? collapsed : collapsed + 200);
        EXPECT_EQ(fold.body.maximumHeight(), open ? 0 : 200);
        EXPECT_EQ(closed.count(), open ? 1 : 0);
        EXPECT_EQ(opened.count(), open ? 0 : 1);
        // The argument is true for open. Taking the entry out also empties the spy, so the next
        // wait can look for a count of 1 again.
        EXPECT_EQ(states.takeFirst().at(0).toBool(), !open);

        fold.toggle();
        ASSERT_TRUE(QTest::qWaitFor([&states] { return states.count() == 1; }, 2000));
        EXPECT_EQ(fold.maximumHeight(), open ? collapsed + 200 : collapsed);
        EXPECT_EQ(states.takeFirst().at(0).toBool(), open);
    }
}

TEST(widget_fold, open_close_and_set_folded)
{
    lv::widget_fold fold("Panel", nullptr, 10, true);
    fold.set_content_layout(content_200());
    QSignalSpy clicks(fold.button, &QAbstractButton::clicked);
    // Each state change goes through a click on the button, so the click count shows whether a
    // call did anything. Asking for the state the panel already has must not click, or it would
    // toggle the wrong way.
    fold.open();
    EXPECT_EQ(clicks.count(), 0);
    fold.set_folded(false);
    EXPECT_EQ(clicks.count(), 0);
    fold.set_folded(true);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(fold.is_folded());
    fold.close();
    EXPECT_EQ(clicks.count(), 1);
    fold.open();
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(fold.is_folded());
}

TEST(widget_fold, header_insertions)
{
    lv::widget_fold fold("Panel", new QCheckBox, 300, true);
    auto* before = new QLabel("before");
    auto* after = new QLabel("after");
    fold.insert_into_header_before_stretch(before);
    fold.insert_into_header_after_stretch(after);
    QHBoxLayout* row = fold.get_fold_row_layout();
    // button, title label, before, stretch, after
    ASSERT_EQ(row->count(), 5);
    EXPECT_EQ(row->itemAt(2)->widget(), before);
    // A stretch is a spacer item without a widget. It separates the two insertions and pushes the
    // last one to the far end of the row.
    EXPECT_NE(row->itemAt(3)->spacerItem(), nullptr);
    EXPECT_EQ(row->itemAt(4)->widget(), after);
}

TEST(widget_fold, grid_fold_changes_its_row)
{
    QWidget window;
    window.resize(300, 400);
    auto* grid = new lv::qt::layout(&window, 1, false);
    auto* fold = grid->add(new lv::qt::widget_fold("Title", nullptr, 0, 25), lv::qt::property::row_height = 300);
    window.show();
    // Runs the event loop so that the grid gets its first geometry pass before the click.
    QTest::qWait(5);
    // The button sits in the first cell of the fold's own inner grid.
    auto* button = qobject_cast<QPushButton*>(fold->grid->cell_at(0, 0)->widget());
    ASSERT_NE(button, nullptr);
    QSignalSpy folded(fold, &lv::qt::widget_fold::folded);
    button->click();
    EXPECT_EQ(button->text(), "unfold");
    // The row shrinks to the 25 given to the constructor. The earlier height of 300 has to be
    // remembered, because the second click restores it.
    EXPECT_EQ(grid->row_heights[0], 25);
    button->click();
    EXPECT_EQ(button->text(), "fold");
    EXPECT_EQ(grid->row_heights[0], 300);
    ASSERT_EQ(folded.count(), 2);
    // The signal's argument is false when the row shrinks and true when it opens again.
    EXPECT_FALSE(folded.at(0).at(0).toBool());
    EXPECT_TRUE(folded.at(1).at(0).toBool());
}
