/*
 * Checks that a Photoshop transfer the window refuses leaves the After image as it was. A shell
 * script takes the place of the script host and delivers whatever HOST_SOURCE names. For each bad
 * answer the test clicks the import button, waits for the command to end and the message box to be
 * seen, then compares the copy on disk, the image in memory and its file name.
 */
#include "main_window/main_window.h"

#include "app/photoshop/photoshop_test_support.h"
#include "engine/color_point_meta_types.h"
#include "photoshop/photoshop_commands.h"

#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_dark_flat.h"
#include "main_window_test_support.h"
#include "modal_answer.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A script host that answers every transfer with what the test put at $HOST_SOURCE (or a named pipe when that is
// "fifo") at the path the script names, and says the script ran.
QString write_host(const QString& folder)
{
    const QString path = folder + "/host.sh";
    // sed reads the transfer script from standard input and takes the quoted path assigned to
    // outputPath, which is where the answer has to appear.
    write_file(path, "#!/bin/sh\n"
                     "out=$(sed -n 's/.*var outputPath = \"\\([^\"]*\\)\".*/\\1/p')\n"
                     "if [ \"$HOST_SOURCE\" = fifo ]; then mkfifo \"$out\"; else cp \"$HOST_SOURCE\" \"$out\"; fi\n"
                     "echo undefined\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(main_window_photoshop, a_refused_image_keeps_the_working_copy_byte_for_byte)
{
    register_color_point_meta_types();
    QSettings().clear();
    // Declared before the host and the window, so it is destroyed after both and their files exist
    // until the end.
    QTemporaryDir folder;
    script_host_scope host(write_host(folder.path()));

    QImage good(40, 30, QImage::Format_RGB32);
    good.fill(qRgb(200, 20, 20));
    ASSERT_TRUE(good.save(folder.path() + "/good.jpg", "JPEG", 95));
    const QByteArray jpeg = read_file(folder.path() + "/good.jpg");
    ASSERT_GT(jpeg.size(), 600);

    struct refusal
    {
        const char* name;
        QByteArray bytes; // empty: a named pipe
    };
    // The SVG is complete but not a pixel format, the JPEG starts properly and then breaks off,
    // and the pipe holds no data: opening one for plain reading blocks until a writer appears.
    const refusal cases[] = {
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
                "<rect width=\"64\" height=\"48\" fill=\"#20a040\"/></svg>\n"},
        {"truncated jpeg", jpeg.left(jpeg.size() / 2)},
        {"named pipe", QByteArray()},
    };

    std::unique_ptr<MainWindow> window = shown_main_window();
    ASSERT_TRUE(window);
    window->do_load_after_image(folder.path() + "/good.jpg", false);
    ASSERT_EQ(window->image_after.width(), 40);
    const QString copy = window->app_data_dir + "image_after_data.png";
    // Differs in size and colour from the loaded 40 by 30 image, so any rewrite of the copy
    // changes its bytes.
    QImage earlier(7, 5, QImage::Format_RGB32);
    earlier.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(earlier.save(copy));
    const QByteArray kept = read_file(copy);

    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = folder.path() + "/answer";
        if (c.bytes.isEmpty()) {
            qputenv("HOST_SOURCE", "fifo");
        } else {
            write_file(source, c.bytes);
            qputenv("HOST_SOURCE", source.toLocal8Bit());
        }
        // Must exist before the click, or nothing would close the message box.
        modal_answer answer([](QMessageBox* box) { box->close(); });
        window->bt_after_from_photoshop->click();
        // Stops the test on a timeout, since the next case would change HOST_SOURCE under a
        // running command.
        ASSERT_TRUE(QTest::qWaitFor([] { return !photoshop_command_in_progress(); }, 60000));
        // The window's report shows the refusal after the transfer's event.
        EXPECT_TRUE(QTest::qWaitFor([&answer] { return *answer.seen; }, 5000)) << "the refusal is told";
        EXPECT_EQ(read_file(copy), kept);
        EXPECT_EQ(window->image_after.width(), 40);
        EXPECT_EQ(window->image_after_file, folder.path() + "/good.jpg");
    }
    qunsetenv("HOST_SOURCE");
}
