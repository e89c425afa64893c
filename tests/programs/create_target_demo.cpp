// The real main window with the Create Target panel shown, for looking at it by eye: a photographed
// 6 x 4 chart as To Match and Reference, the built-in ColorChecker Classic template installed and
// applied, two points selected so that the per-point faders are live.
#include "main_window/main_window.h"

#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/panel.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

namespace {

QImage chart_photograph(QSize size)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(QColor(38, 34, 30));
    QPainter painter(&photo);
    const QRectF card(size.width() * 0.25, size.height() * 0.25, size.width() * 0.5, size.height() * 0.5);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column) {
            const QColor patch = row == 3 ? QColor::fromHsvF(0, 0, 0.95 - column * 0.17)
                                          : QColor::fromHsvF((column + 6 * row) / 18.0, 0.65, 0.8);
            const double pitch_x = card.width() / (5 + 0.85);
            const double pitch_y = card.height() / (3 + 0.85);
            painter.fillRect(QRectF(card.left() + column * pitch_x, card.top() + row * pitch_y, pitch_x * 0.85,
                                    pitch_y * 0.85),
                             patch);
        }
    return photo;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonequill"));
    QApplication::setOrganizationName(QStringLiteral("Lumenvale"));
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("chart.png"));
    chart_photograph(QSize(1200, 800)).save(photo);

    MainWindow window;
    const QString builtin = builtin_chart_template_files().value(0);
    QString error;
    if (!QFileInfo::exists(window.location_color_chart + "/" + QFileInfo(builtin).fileName()) &&
        !install_builtin_chart_template(builtin, window.location_color_chart, &error))
        std::cerr << error.toStdString() << std::endl;
    window.color_chart_template_load();
    window.do_load_before_image(photo, false);
    window.do_load_after_image(photo, false);
    window.select_view_tab(window.bt_image_before);
    if (!window.color_chart_templates.empty())
        window.color_chart_template_apply(window.color_chart_templates.front());
    window.color_chart_points_selected = {2, 9};
    if (window.color_chart_points.size() > 9)
        window.color_chart_points[9].factor_saturation = 1.4f;
    window.update_color_chart_selected_point();
    window.panel_create_target->show();
    window.show();
    QTimer::singleShot(300, &window, [&window] { window.fit_view(); });
    return QApplication::exec();
}
