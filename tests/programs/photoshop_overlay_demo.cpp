// Runs the "Combined LUT → Photoshop" command over a plain window so that the waiting overlay can be
// seen and photographed: the command goes through the script host named by TONEQUILL_PHOTOSHOP_HOST
// (a host that sleeps a few seconds keeps the overlay up), then the program quits.
//   TONEQUILL_PHOTOSHOP_HOST=/path/to/slow-host xvfb-run build/<dir>/tests/photoshop_overlay_demo
#include "startup.h"

#include "main_window/settings_store.h"

#include "lv/foundation/failure.h"
#include "lv/lut/lut_rgba_variable.h"
#include "lv/shell/message_box.h"
#include "photoshop/photoshop_commands.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

int main(int argc, char** argv)
{
    startup_before_application();
    QApplication app(argc, argv);
    startup_configure_application(app, settings_store());
    QFontDatabase::addApplicationFont(":/images/FreeSans.ttf");
    QApplication::setFont(QFont("FreeSans", 12));

    QWidget window;
    window.setWindowTitle("Tonequill");
    window.setStyleSheet("background-color: rgb(47,47,47); color: rgb(198,213,210);");
    auto* layout = new QVBoxLayout(&window);
    for (const char* text : {"To Match  |  Reference  |  Preview  |  LUT", "", "Export LUT  |  Settings"}) {
        auto* label = new QLabel(text, &window);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, text[0] == 0 ? 1 : 0);
    }
    window.resize(1200, 800);
    auto* overlay = new lv::photoshop_waiting_overlay(true, &window);
    overlay->set_text_top(QCoreApplication::translate("MainWindow", "Waiting for Photoshop"));
    overlay->setFixedSize(window.size());
    overlay->hide();
    window.show();

    std::unique_ptr<lv::photoshop_api> driver;
    // The failure box as the window's report shows it.
    const photoshop_report report{
        [&window](const lv::failure& failure) { lv::message_box::warning(&window, failure.title, failure.text); },
        [](std::exception_ptr thrown) { std::cerr << lv::log_text(thrown) << std::endl; }};
    QTimer::singleShot(500, [&] {
        photoshop_send_lut_command(
            &window, overlay, driver, photoshop_options{}, photoshop_lut::combined,
            [] { return lv::lut_rgba_variable(32, true); }, report);
        QTimer::singleShot(0, &app, [] { QApplication::quit(); }); // runs after the transfer and its box
    });
    return app.exec();
}
