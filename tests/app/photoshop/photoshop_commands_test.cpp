/*
 * Runs the commands that send a LUT to Photoshop or fetch an image from it, from the call to the
 * end of the transfer. A test sets up a simulated Photoshop or names a host program, builds a
 * command_window, starts a command with a callback that supplies the LUT or loads the image, and
 * waits until no command is in progress. It then looks at the overlay, the report, the files and,
 * for a LUT, the state kept by the simulator. The report's two callbacks append to the lists
 * failures and thrown, so a successful run leaves both empty. Resampling and the making of the
 * driver are tested by direct calls.
 */
#include "photoshop/photoshop_commands.h"

#include "lv/lut/lut_rgba_variable.h"
#include "photoshop_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <new>
#include <vector>

namespace {

// A window of the kind the main window is, with its overlay, settings and application-data folder.
struct command_window
{
    // Declared first and therefore destroyed last, so the folder still exists while the window and
    // the driver are taken down.
    QTemporaryDir folder;
    QWidget window;
    // The window is its parent and deletes it, so this plain pointer must not be deleted here.
    lv::photoshop_waiting_overlay* overlay = new lv::photoshop_waiting_overlay(true, &window);
    photoshop_options options;
    // Empty at the start. The commands receive it by reference and fill it when they need a
    // driver.
    std::unique_ptr<lv::photoshop_api> driver;
    // What the commands handed to the report.
    std::vector<lv::failure> failures;
    // Exceptions are kept as pointers so that a test can rethrow one and check its type.
    std::vector<std::exception_ptr> thrown;

    command_window()
    {
        // The size has to be set before the overlay copies it two lines below.
        window.resize(500, 400);
        overlay->set_text_top("Waiting for Photoshop");
        overlay->setFixedSize(window.size());
        // Hidden explicitly, so that showing the window does not bring the overlay up with it and
        // a visible overlay is the work of a command. The window itself has to be shown, since a
        // child of a hidden window never counts as visible.
        overlay->hide();
        window.show();
    }
    // Ends in a slash because file names are appended to it directly.
    QString data_folder() const { return folder.path() + "/"; }
    photoshop_report report()
    {
        // Both callbacks hold the address of this object, so it must outlive the command. The
        // tests ensure this by waiting for the end before the object goes out of scope.
        return {[this](const lv::failure& failure) { failures.push_back(failure); },
                [this](std::exception_ptr what) { thrown.push_back(what); }};
    }

    // The macro processes events while it polls, which lets the command proceed in the same
    // thread. It gives up after 60 seconds.
    void wait_until_done() const { QTRY_VERIFY_WITH_TIMEOUT(!photoshop_command_in_progress(), 60000); }
};

// Builds a LUT that shows up mistakes in resampling. Green runs from -0.1 to 1.15 and so leaves
// 0..1 at both ends, one channel is a square root and not a straight line, and the title is there
// to be dropped. The edge must be at least 2, as the node positions are divided by edge - 1.
lv::lut_rgba_variable curve_lut(unsigned edge)
{
    lv::lut_rgba_variable lut(edge, false);
    const float n = float(edge - 1);
    for (unsigned r = 0; r < edge; ++r)
        for (unsigned g = 0; g < edge; ++g)
            for (unsigned b = 0; b < edge; ++b)
                lut.at(r, g, b) = {std::pow(float(b) / n, 0.5f), float(g) / n * 1.25f - 0.1f, float(r) / n, 1.0f};
    lut.set_title("computed");
    return lut;
}

void write_image(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // A fatal assertion returns from the function it stands in, so this helper has to return void,
    // and after a failure the caller continues.
    ASSERT_TRUE(image.save(path, "PNG"));
}

} // namespace

TEST(photoshop_commands, resample_lut_samples_the_grid)
{
    const lv::lut_rgba_variable source = curve_lut(32);
    // From 32 nodes to 17 most samples fall between nodes: index 8 asks for position 0.5, which is
    // 15.5 on the source axis of 0..31.
    const lv::lut_rgba_variable resampled = resample_lut(source, 17);
    ASSERT_EQ(resampled.edge_length(), 17u);
    EXPECT_EQ(resampled.title(), "");
    for (unsigned i = 0; i < 17; ++i)
        for (unsigned j = 0; j < 17; ++j)
            for (unsigned k = 0; k < 17; ++k) {
                const auto want = source.interpolate(float(i) / 16.0f, float(j) / 16.0f, float(k) / 16.0f);
                const auto got = resampled.at(i, j, k);
                ASSERT_EQ(got.blue, want.blue);
                // Green is the one channel that leaves 0..1 in this LUT, so it alone needs the
                // clamp in the expectation. The values are compared exactly because both sides
                // come from the same interpolation.
                ASSERT_EQ(got.green, std::clamp(want.green, 0.0f, 1.0f)) << i << j << k;
                ASSERT_EQ(got.red, want.red);
                ASSERT_EQ(got.alpha, want.alpha);
            }
    // The corners of the source come through unchanged (green held within 0..1).
    EXPECT_EQ(resampled.at(16, 16, 16).red, 1.0f);
    // Green is -0.1 at its first node and 1.15 at its last, so these two lines meet the lower and
    // the upper limit.
    EXPECT_EQ(resampled.at(0, 0, 0).green, 0.0f);
    EXPECT_EQ(resampled.at(0, 16, 0).green, 1.0f);
}

TEST(photoshop_commands, sending_a_lut_reaches_photoshop_as_edge_17)
{
    const std::pair<photoshop_lut, QString> cases[] = {
        {photoshop_lut::log_conversion, "Sending Log Conversion LUT to Photoshop"},
        {photoshop_lut::color_match, "Sending Color Match LUT to Photoshop"},
        {photoshop_lut::combined, "Sending Combined LUT to Photoshop"},
    };
    for (const auto& [which, text] : cases) {
        // A new simulator and window for each case keep the layers of one from being counted in
        // the next.
        simulated_photoshop photoshop;
        photoshop.set_state(simulated_photoshop::document(40, 30));
        command_window w;
        w.options.version = "2024";

        // Tells when the LUT is computed: still false once the command has returned, true after
        // the wait. The callback holds it by reference, so it has to live until the command is
        // done.
        bool computed = false;
        ASSERT_TRUE(photoshop_send_lut_command(
            &w.window, w.overlay, w.driver, w.options, which,
            [&] {
                computed = true;
                return curve_lut(32);
            },
            w.report()));
        // The overlay is up before anything blocks; a second command is refused meanwhile.
        EXPECT_TRUE(w.overlay->isVisible());
        EXPECT_EQ(w.overlay->text_bot(), text);
        EXPECT_TRUE(photoshop_command_in_progress());
        // The refused call offers a LUT of its own. The single adjustment layer found below shows
        // that it did not reach Photoshop.
        EXPECT_FALSE(photoshop_send_lut_command(
            &w.window, w.overlay, w.driver, w.options, which, [] { return curve_lut(17); }, w.report()));
        EXPECT_FALSE(computed);
        w.wait_until_done();
        EXPECT_TRUE(computed);
        EXPECT_FALSE(w.overlay->isVisible());
        EXPECT_TRUE(w.failures.empty());
        EXPECT_TRUE(w.thrown.empty());
        ASSERT_TRUE(w.driver);

        // The simulator stores the data given to a layer as hex text, hence the conversions before
        // the comparison.
        const QJsonArray layers = photoshop.state()["documents"].toArray()[0].toObject()["adjustments"].toArray();
        ASSERT_EQ(layers.size(), 1);
        // The expected profile and LUT text are made from the same curve by the same resampling
        // and conversion functions, so they can be compared byte for byte.
        const lv::lut_rgba_variable expected = resample_lut(curve_lut(32), 17);
        const std::vector<unsigned char> icc = lv::photoshop_api::lut_icc_profile(expected);
        EXPECT_EQ(QByteArray::fromHex(layers[0].toObject()["profile"].toString().toLatin1()),
                  QByteArray(reinterpret_cast<const char*>(icc.data()), int(icc.size())));
        const QByteArray lut_text = QByteArray::fromHex(layers[0].toObject()["LUT3DFileData"].toString().toLatin1());
        EXPECT_EQ(lut_text, lv::photoshop_api::lut_3dl_bytes(expected));
        EXPECT_TRUE(lut_text.startsWith("#Generated by LumenvaleTitle: \n")); // untitled
    }
}

TEST(photoshop_commands, fetched_images_load_and_replace_the_copies)
{
    struct fetch_case
    {
        photoshop_image_target target;
        QString text;
        QString copy;
        bool full_resolution_set;
        int width;
    };
    // The document is 3000 by 2000. With the options left alone the image arrives 2000 wide and
    // 2000 * 2000 / 3000 = 1333 high. With full_resolution set it keeps its size.
    const fetch_case cases[] = {
        {photoshop_image_target::reference, "Loading reference image from Photoshop", "image_after_data.png", false,
         2000},
        {photoshop_image_target::to_match, "Loading image to match from Photoshop", "image_before_data.png", false,
         2000},
        {photoshop_image_target::preview, "Loading preview image from Photoshop", "image_preview_data.png", true, 3000},
    };
    for (const fetch_case& c : cases) {
        simulated_photoshop photoshop;
        photoshop.set_state(simulated_photoshop::document(3000, 2000, {false}, {10, 200, 30}));
        command_window w;
        if (c.full_resolution_set)
            w.options.full_resolution = true;
        const QString copy = w.data_folder() + c.copy;
        write_image(copy, QSize(4, 4), Qt::red); // a stale copy from an earlier run

        // Both are filled by the loader callback during the wait. The path is remembered so that
        // the removal of the transfer file can be checked afterwards.
        QString loaded_path;
        QImage loaded;
        ASSERT_TRUE(photoshop_fetch_image_command(
            &w.window, w.overlay, w.driver, w.options, c.target, w.data_folder(),
            [&](const QString& path) {
                loaded_path = path;
                return loaded.load(path);
            },
            w.report()));
        EXPECT_EQ(w.overlay->text_bot(), c.text);
        w.wait_until_done();
        EXPECT_FALSE(w.overlay->isVisible());
        EXPECT_TRUE(w.failures.empty());
        EXPECT_TRUE(w.thrown.empty());

        EXPECT_EQ(loaded.size(), QSize(c.width, 2000 * c.width / 3000)) << c.copy.toStdString();
        EXPECT_EQ(loaded.pixel(5, 5), qRgb(10, 200, 30));
        const QImage replaced(copy);
        EXPECT_EQ(replaced.size(), loaded.size());
        EXPECT_EQ(replaced.pixel(0, 0), qRgb(10, 200, 30));
        // The transfer file is gone; nothing else was left beside the copy.
        EXPECT_FALSE(QFile::exists(loaded_path));
        EXPECT_EQ(QDir(w.data_folder()).entryList({"*.png"}, QDir::Files), QStringList{c.copy});
    }
}

TEST(photoshop_commands, failures_reach_the_report_and_change_nothing)
{
    // A host that claims success without writing the file stands for a transfer that broke off.
    QTemporaryDir hosts;
    const QString liar = hosts.filePath("liar.sh");

    // The hint says how the transfers are reached here: the host program, unset or named.
    const QString unset_hint = "\n\nOn Linux the transfers with Photoshop go through the program named by the "
                               "environment variable TONEQUILL_PHOTOSHOP_HOST, which is not set.";
    const QString liar_hint = "\n\nOn Linux the transfers with Photoshop go through the program named by the "
                              "environment variable TONEQUILL_PHOTOSHOP_HOST, \"" +
                              liar + "\", which could not be started or gave no answer.";
    {
        // An empty host name counts as unset and gives the hint without a program name.
        script_host_scope scope("");
        EXPECT_EQ(photoshop_automation_hint(), unset_hint);
    }
    {
        // The script is not written yet at this point: the hint is built from the name alone.
        script_host_scope scope(liar);
        EXPECT_EQ(photoshop_automation_hint(), liar_hint);
    }
    const QString send_text =
        "Failed to send the LUT to Adobe Photoshop.\nPlease make sure Photoshop is running and a document is open." +
        unset_hint;
    const QString fetch_text = "Failed to load an image/layer from Adobe Photoshop.\nPlease make sure Adobe Photoshop "
                               "is running and a document is open.";
    {
        QFile file(liar);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script reads all its input first, so the sender can finish writing, and then gives
        // the answer of a Photoshop script that returns nothing.
        file.write("#!/bin/sh\ncat > /dev/null\necho undefined\n");
        file.close();
        // Without the execute permission the host could not be started, and the case would fail
        // earlier than intended.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    struct failure_case
    {
        const char* name;
        QString host;
        int command; // 0..2 the LUTs, 3..5 the image targets
        lv::failure::level severity;
        QString title;
        QString text;
    };
    // A failed LUT transfer is reported as a warning, a failed image transfer as information. The
    // last case has a host that runs and answers but leaves no file, so its hint names the
    // program.
    const failure_case cases[] = {
        {"log LUT", "", 0, lv::failure::level::warning, "Sending LUT to Adobe Photoshop failed", send_text},
        {"color match LUT", "", 1, lv::failure::level::warning, "Sending LUT to Adobe Photoshop failed", send_text},
        {"combined LUT", "", 2, lv::failure::level::warning, "Sending LUT to Adobe Photoshop failed", send_text},
        {"reference", "", 3, lv::failure::level::information, "Loading from Adobe Photoshop failed",
         fetch_text + unset_hint},
        {"to match", "", 4, lv::failure::level::information, "Loading from Adobe Photoshop failed",
         fetch_text + unset_hint},
        {"preview", "", 5, lv::failure::level::information, "Loading from Adobe Photoshop failed",
         fetch_text + unset_hint},
        {"preview, no file", liar, 5, lv::failure::level::information, "Loading from Adobe Photoshop failed",
         fetch_text + liar_hint},
    };
    for (const failure_case& c : cases) {
        // Has to stay alive until the command is done, as the transfer runs after the call has
        // returned.
        script_host_scope scope(c.host);
        command_window w;
        // Commands 3..5 map to targets 0..2, so 5 means the preview. The LUT commands use target
        // 0, merely to have a copy whose survival can be checked. The casts depend on the order of
        // the enumerators.
        const photoshop_image_target target = photoshop_image_target(std::max(c.command - 3, 0));
        const QString copy = w.data_folder() + photoshop_image_copy_name(target);
        // The red image stands for the copy of an earlier run. Its pixel is read again at the end
        // to show that a failed command leaves it alone.
        write_image(copy, QSize(4, 4), Qt::red);

        bool loaded = false;
        if (c.command < 3)
            photoshop_send_lut_command(
                &w.window, w.overlay, w.driver, w.options, photoshop_lut(c.command),
                [] { return lv::lut_rgba_variable(32, true); }, w.report());
        else
            photoshop_fetch_image_command(
                &w.window, w.overlay, w.driver, w.options, target, w.data_folder(),
                [&](const QString&) { return loaded = true; }, w.report());
        w.wait_until_done();

        const lv::failure expected{c.severity, c.title, c.text};
        ASSERT_EQ(w.failures.size(), 1u) << c.name;
        // Compares severity, title and text at once, and prints the text that was received if they
        // differ.
        EXPECT_TRUE(w.failures[0] == expected) << c.name << ": " << w.failures[0].text.toStdString();
        EXPECT_TRUE(w.thrown.empty()) << c.name;
        EXPECT_FALSE(w.overlay->isVisible()) << c.name;
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_EQ(QImage(copy).pixel(0, 0), qRgb(255, 0, 0)) << c.name;
        EXPECT_TRUE(QDir(w.driver->temporary_folder()).isEmpty()) << c.name;
    }
}

// The image is loaded, but its copy for the next start cannot be replaced (a folder stands in its place): the report
// gets the writer's reason, and nothing is left behind.
TEST(photoshop_commands, a_copy_that_cannot_be_replaced_is_reported_with_the_writers_reason)
{
    simulated_photoshop photoshop;
    photoshop.set_state(simulated_photoshop::document(60, 40, {false}, {10, 200, 30}));
    command_window w;
    const QString copy = w.data_folder() + photoshop_image_copy_name(photoshop_image_target::reference);
    // A file cannot take the place of a folder, so the last step fails although the transfer and
    // the loading succeed.
    ASSERT_TRUE(QDir().mkdir(copy));

    QString loaded_path;
    ASSERT_TRUE(photoshop_fetch_image_command(
        &w.window, w.overlay, w.driver, w.options, photoshop_image_target::reference, w.data_folder(),
        [&loaded_path](const QString& path) {
            // Nothing is decoded here. Returning true tells the command that the image was loaded,
            // so it goes on to store the copy.
            loaded_path = path;
            return true;
        },
        w.report()));
    w.wait_until_done();

    ASSERT_EQ(w.failures.size(), 1u);
    EXPECT_EQ(w.failures[0].severity, lv::failure::level::warning);
    EXPECT_EQ(w.failures[0].title, "Keeping the image from Adobe Photoshop failed");
    const QString text = w.failures[0].text;
    // Only the beginning and the end of the message are compared, because the reason between them
    // comes from the writer.
    EXPECT_TRUE(text.startsWith("The image from Adobe Photoshop is loaded, but its copy for the next start could "
                                "not be saved.\n\nCould not write \"" +
                                copy + "\": "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(".")) << text.toStdString();
    EXPECT_TRUE(w.thrown.empty());
    EXPECT_TRUE(QFileInfo(copy).isDir());
    // Hidden files are listed too, so a half-written temporary file would be found.
    EXPECT_EQ(QDir(w.data_folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFile::exists(loaded_path));
}

// What the transfer throws (here the LUT cannot be had in memory) goes to the report, and the command ends.
TEST(photoshop_commands, a_transfer_that_throws_is_handed_to_the_report)
{
    simulated_photoshop photoshop;
    photoshop.set_state(simulated_photoshop::document(40, 30));
    command_window w;
    // The call itself succeeds, since the callback runs later. Its return type is spelled out
    // because a lambda that does nothing but throw would be deduced to return void.
    EXPECT_TRUE(photoshop_send_lut_command(
        &w.window, w.overlay, w.driver, w.options, photoshop_lut::combined,
        []() -> lv::lut_rgba_variable { throw std::bad_alloc(); }, w.report()));
    w.wait_until_done();
    EXPECT_FALSE(w.overlay->isVisible());
    EXPECT_TRUE(w.failures.empty());
    ASSERT_EQ(w.thrown.size(), 1u);
    // The exception arrives in thrown and not in failures, and rethrowing it shows that its type
    // has been kept.
    EXPECT_THROW(std::rethrow_exception(w.thrown[0]), std::bad_alloc);
}

TEST(photoshop_commands, the_driver_is_made_once)
{
    std::unique_ptr<lv::photoshop_api> driver;
    // The first call fills the empty pointer. The second names another version and still gets the
    // same object, so the version matters only when the driver is made.
    lv::photoshop_api& first = photoshop_driver(driver, QString());
    EXPECT_EQ(&photoshop_driver(driver, QStringLiteral("2024")), &first);
    // The key's text and its default are pinned because a changed text would no longer find a
    // version that was stored before.
    EXPECT_EQ(lv::photoshop_api::default_ps_version_key.text(), "photoshop_version");
    EXPECT_EQ(lv::photoshop_api::default_ps_version_key.default_value(), "");
    EXPECT_EQ(lv::photoshop_api::create_version_selector(nullptr, false, true,
                                                         lv::photoshop_api::default_ps_version_key, nullptr),
              nullptr);
}
