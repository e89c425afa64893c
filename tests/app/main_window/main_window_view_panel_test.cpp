#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"
#include "lv/views/graphics_view.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark_flat.h"
#include "main_window_test_support.h"
#include "modal_answer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Picks the file in the next open dialog.
struct dialog_pick
{
    QTimer timer;
    explicit dialog_pick(const QString& path)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, path] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer.stop();
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept"); // a protected slot
            }
        });
        timer.start(20);
    }
};

class main_window_view_panel : public testing::Test
{
protected:
    void SetUp() override
    {
        register_color_point_meta_types();
        QSettings().clear();
        app_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/";
        QFile::remove(app_data + "image_preview_data.png");
    }
    void TearDown() override { QSettings().clear(); }

    QString app_data;
};

} // namespace

TEST_F(main_window_view_panel, a_failed_load_file_keeps_the_pasted_preview_to_the_next_start)
{
    QTemporaryDir folder;
    const QString bad = folder.path() + "/broken.png";
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image at all");
    }
    {
        std::unique_ptr<MainWindow> window = shown_main_window();
        ASSERT_TRUE(window);
        QImage pasted(21, 13, QImage::Format_ARGB32);
        pasted.fill(qRgb(30, 160, 90));
        QMimeData mime;
        mime.setImageData(pasted);
        window->load_mime(&mime, 3);
        ASSERT_EQ(window->image_preview.width(), 21);
        ASSERT_TRUE(window->preview_area->file_name.isEmpty());

        dialog_pick pick(bad);
        auto text = std::make_shared<QString>();
        modal_answer answer([text](QMessageBox* box) {
            *text = box->text();
            box->close();
        });
        window->bt_preview_load_file->click();
        ASSERT_TRUE(QTest::qWaitFor([&answer] { return *answer.seen; }, 5000));
        EXPECT_TRUE(text->contains("broken.png")) << text->toStdString();
        // The pasted image stays what it was: no file of its own, nothing remembered of the bad one. The arrows go
        // on from the file chosen.
        EXPECT_EQ(window->preview_area->file_name, QStringLiteral("broken.png"));
        EXPECT_TRUE(window->images[image_slot::preview].file.isEmpty());
        EXPECT_FALSE(QSettings().value("settings_file_last_image").toString().contains("broken"));
        EXPECT_EQ(window->image_preview.width(), 21);
    }
    // Closing wrote the pasted image; the next start shows it.
    ASSERT_TRUE(QFile::exists(app_data + "image_preview_data.png"));
    std::unique_ptr<MainWindow> window = shown_main_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->image_preview.width(), 21);
    EXPECT_EQ(window->image_preview.height(), 13);
}

namespace {

// Where the view is in the window and which part of the scene it shows.
struct view_place
{
    QRect geometry;
    QRectF visible;
    bool operator==(const view_place& o) const { return geometry == o.geometry && visible == o.visible; }
};

view_place place_of(MainWindow& window)
{
    lv::graphics_view* view = window.preview_area->view_widget->view;
    return {QRect(view->mapTo(&window, QPoint(0, 0)), view->size()),
            view->mapToScene(view->viewport()->rect()).boundingRect()};
}

std::ostream& operator<<(std::ostream& out, const view_place& p)
{
    return out << p.geometry.x() << "," << p.geometry.y() << " " << p.geometry.width() << "x" << p.geometry.height()
               << " showing " << p.visible.x() << "," << p.visible.y() << " " << p.visible.width() << "x"
               << p.visible.height();
}

// The image of w x h fills the viewport in one direction and fits in the other, as fitting leaves it.
bool fitted(MainWindow& window, int w, int h)
{
    lv::graphics_view* view = window.preview_area->view_widget->view;
    const QRect image = view->mapFromScene(QRectF(0, 0, w, h)).boundingRect();
    const QRect port = view->viewport()->rect();
    const bool inside = image.width() <= port.width() + 1 && image.height() <= port.height() + 1;
    return inside && (std::abs(image.width() - port.width()) <= 6 || std::abs(image.height() - port.height()) <= 6);
}

void settle()
{
    QTest::qWait(150);
    QApplication::processEvents();
}

} // namespace

// Images of different sizes in Pixel Difference mode show the red warning above the tabs; the view neither moves nor
// shrinks for it, so it stays fitted.
TEST(main_window_view_panel_layout, resolution_warning_moves_nothing)
{
    QTemporaryDir dir;
    const QString preview = write_image(dir.filePath("preview.png"), 300, 200, 0xFF336699u);
    const QString a = write_image(dir.filePath("a.png"), 60, 40, 0xFF808080u);
    const QString b = write_image(dir.filePath("b.png"), 50, 40, 0xFF707070u);
    auto window = shown_main_window();
    ASSERT_TRUE(window);
    window->bt_mode_pixel_difference->click();
    window->preview_area->load_image(preview);
    window->do_load_before_image(a, false);
    window->do_load_after_image(a, false);
    settle();
    ASSERT_FALSE(window->label_resolution_warning->isVisible());
    const view_place without = place_of(*window);
    EXPECT_TRUE(fitted(*window, 300, 200)) << without;

    window->do_load_after_image(b, false);
    settle();
    ASSERT_TRUE(window->label_resolution_warning->isVisible());
    EXPECT_EQ(place_of(*window), without);

    window->do_load_after_image(a, false);
    settle();
    ASSERT_FALSE(window->label_resolution_warning->isVisible());
    EXPECT_EQ(place_of(*window), without);
}

// A fitted view is fitted again when the window changes size; a zoom the user chose stays.
TEST(main_window_view_panel_layout, fitted_view_follows_the_window_size)
{
    QTemporaryDir dir;
    const QString preview = write_image(dir.filePath("preview.png"), 300, 200, 0xFF336699u);
    auto window = shown_main_window();
    ASSERT_TRUE(window);
    window->preview_area->load_image(preview);
    settle();
    EXPECT_TRUE(fitted(*window, 300, 200)) << place_of(*window);
    for (const QSize size : {QSize(1600, 1000), QSize(1200, 600), QSize(1300, 800)}) {
        window->resize(size);
        settle();
        EXPECT_TRUE(fitted(*window, 300, 200)) << size.width() << "x" << size.height() << ": " << place_of(*window);
    }

    window->preview_area->view_widget->set_zoom_level(1.0f);
    window->resize(1500, 900);
    settle();
    EXPECT_EQ(window->preview_area->view_widget->get_zoom_level(), 1.0f);
}

// A Preview load re-fits only a view that shows the Preview: To Match and Reference keep their place and zoom, fitted
// or chosen by the user, on every road a Preview image arrives by.
TEST(main_window_view_panel_layout, a_preview_load_keeps_the_view_of_the_image_shown)
{
    QTemporaryDir dir;
    const QString to_match = write_image(dir.filePath("to_match.png"), 320, 240, 0xFF204080u);
    const QString reference = write_image(dir.filePath("reference.png"), 240, 320, 0xFF408020u);
    QDir previews(dir.filePath("previews"));
    ASSERT_TRUE(previews.mkpath("."));
    const QString p1 = write_image(previews.filePath("p1.png"), 600, 200, 0xFFC06010u);
    const QString p2 = write_image(previews.filePath("p2.png"), 150, 450, 0xFF10C060u);
    auto window = shown_main_window();
    ASSERT_TRUE(window);
    window->do_load_before_image(to_match, false);
    window->do_load_after_image(reference, false);
    window->preview_area->load_image(p1);

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(p2)});
    QMimeData pasted;
    QImage pasted_image(90, 30, QImage::Format_ARGB32);
    pasted_image.fill(qRgb(30, 160, 90));
    pasted.setImageData(pasted_image);
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"the area's load", [&] { window->preview_area->load_image(p1); }},
        {"Right", [&] { window->step_preview_image(1); }},
        {"a drop on the Preview tab", [&] { window->load_mime(&dropped, 3); }},
        {"a paste into the Preview", [&] { window->load_mime(&pasted, 3); }},
    };
    const std::pair<lv::button_custom*, QSize> tabs[] = {{window->bt_image_before, QSize(320, 240)},
                                                         {window->bt_image_after, QSize(240, 320)}};
    for (const auto& [tab, size] : tabs) {
        SCOPED_TRACE(tab->text().toStdString());
        window->select_view_tab(tab);
        window->navigator->button_fit->click();
        settle();
        ASSERT_TRUE(fitted(*window, size.width(), size.height())) << place_of(*window);
        for (const bool zoomed : {false, true}) {
            SCOPED_TRACE(zoomed ? "zoomed by the user" : "fitted");
            if (zoomed) {
                window->preview_area->view_widget->set_zoom_level(4.0f);
                window->preview_area->view_widget->view->centerOn(size.width() * 0.3, size.height() * 0.6);
                settle();
            }
            for (const auto& [road, load] : roads) {
                SCOPED_TRACE(road);
                const view_place before = place_of(*window);
                const float zoom = window->preview_area->view_widget->get_zoom_level();
                load();
                settle();
                EXPECT_EQ(place_of(*window), before);
                EXPECT_EQ(window->preview_area->view_widget->get_zoom_level(), zoom);
                EXPECT_EQ(window->preview_area->view_widget->view->fitted(), !zoomed);
            }
        }
    }

    // The view that shows the Preview is fitted to each new one.
    window->select_view_tab(window->bt_image_preview);
    for (const auto& [path, size] : {std::pair{p2, QSize(150, 450)}, std::pair{p1, QSize(600, 200)}}) {
        window->preview_area->load_image(path);
        settle();
        EXPECT_TRUE(fitted(*window, size.width(), size.height())) << place_of(*window);
    }
}

// The Preview's open dialog looks as the platform's dialogs do, not as the dark image area it belongs to, and opens
// in the area's folder with an empty name.
TEST(main_window_view_panel_layout, preview_open_dialog_is_the_platforms)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    auto window = shown_main_window();
    ASSERT_TRUE(window);
    window->preview_area->folder = dir.path();

    QFileDialog platform;
    platform.ensurePolished();
    const QLineEdit* platform_name = platform.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(platform_name, nullptr);
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || seen)
            return;
        seen = true;
        const QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        EXPECT_NE(name, nullptr);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            EXPECT_EQ(dialog->palette().color(role), platform.palette().color(role)) << role;
            if (name) {
                EXPECT_EQ(name->palette().color(role), platform_name->palette().color(role)) << role;
            }
        }
        EXPECT_EQ(dialog->directory().absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        if (name) {
            EXPECT_EQ(name->text(), QString());
        }
        dialog->reject();
    });
    timer.start(10);
    window->preview_area->load_image();
    EXPECT_TRUE(seen);
}
