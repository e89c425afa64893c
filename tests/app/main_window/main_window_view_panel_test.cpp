#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark_flat.h"
#include "main_window_test_support.h"
#include "modal_answer.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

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
        // The pasted image stays what it was: no file of its own, nothing remembered of the bad one.
        EXPECT_TRUE(window->preview_area->file_name.isEmpty());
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
