#include "main_window/main_window.h"

#include "main_window/settings_keys.h"

#include "lut_files/lut_cube.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/global_storage.h"
#include "lv/foundation/process_wait.h"
#include "lv/image/image_freeimage.h"
#include "lv/lut/before_after_lut.h"
#include "lv/shell/application_information_box.h"
#include "lv/shell/application_log.h"
#include "lv/views/graphics_view.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/input_dialog.h"
#include "lv/widgets/style_scrollbars.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDropEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <lcms2.h>

#include <cmath>
#include <iostream>

MainWindow* MainWindow::instance_ = nullptr;

namespace {

// The LUT Visualisation image: the 32 slices of an edge-32 identity cube as 32 x 32 tiles, eight per row.
lv::image_unified<lv::image_freeimage> make_lut_cube_image()
{
    lv::image_unified<lv::image_freeimage> image(256, 128, true);
    const lv::image_access_argb32 view = image.image.to_image_access_argb32();
    const float k = 255.0f / 31.0f;
    for (int n = 0; n < 32; ++n) {
        const int left = (n % 8) * 32;
        const int top = (n / 8) * 32;
        const auto blue = static_cast<unsigned char>(std::lround(static_cast<float>(n) * k));
        for (int y = 0; y < 32; ++y) {
            const auto green = static_cast<unsigned char>(std::lround(static_cast<float>(y) * k));
            for (int x = 0; x < 32; ++x) {
                lv::pixel_argb& p = view.at(left + x, top + y);
                p.r = static_cast<unsigned char>(std::lround(static_cast<float>(x) * k));
                p.g = green;
                p.b = blue;
                p.a = 255;
            }
        }
    }
    return image;
}

void make_target_folder(const QString& folder, const char* name)
{
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        qWarning() << name << "does not exist and mkpath failed" << folder;
}

} // namespace

QRect MainWindow::initial_geometry(QSize screen, bool* moved_to_corner)
{
    const int w = std::min(screen.width(), 1370);
    const int h = std::min(screen.height(), 1008);
    const bool narrow = screen.width() <= 1319;
    if (moved_to_corner)
        *moved_to_corner = narrow;
    const QPoint origin =
        narrow ? QPoint(10, 10) : QPoint(screen.width() / 2 - (w - 20) / 2, screen.height() / 2 - (h - 50) / 2);
    return QRect(origin, QSize(w - 20, h - 50));
}

MainWindow::MainWindow(QWidget* parent, std::unique_ptr<settings_store> store)
    : lv::main_window(parent), settings_owner(store ? std::move(store) : std::make_unique<settings_store>()),
      settings(*settings_owner), lambda_view_change([this] { render_trigger_view_change(); })
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSansBold.ttf"));
    QApplication::setFont(QFont(QStringLiteral("FreeSans"), 12));

    if (lv::application_log* log = lv::application_log::instance()) {
        // The log's failures come over this window while it lives, and go where they went before once it is gone.
        log->report = [window = QPointer<MainWindow>(this), before = log->report](const lv::failure& failure) {
            if (window)
                window->report(failure);
            else if (before)
                before(failure);
        };
        log->install_shortcuts(this);
        log->add_command(
            QStringLiteral("grey_diff"), [this](const QString& argument) { console_grey_diff(argument); }, false);
        log->add_command(
            QStringLiteral("export_extra"), [this](const QString&) { console_export_extra(); }, false);
    }
    lv::input_dialog::new_flat_style = true;
    lv::application_information_box::install(this, {});
    instance_ = this;
    // Before the first load (the restored images): every load of this thread can be followed and cancelled.
    load_progress = std::make_unique<lv::process_wait_progress>(this);
    wait_handler_before = lv::process_wait::install(load_progress.get());

    // Every output operation becomes one chunk of the log's capture, so lines reach it whole and at once.
    std::cout << std::unitbuf;
    std::cerr << std::unitbuf;

    app_data_dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(app_data_dir).mkpath(QStringLiteral("."));
    app_data_dir += QDir::separator();
    images.set_working_copy_folder(app_data_dir);
    connect(&images, &image_slots::installed, this, [this](image_slot slot) { slot_installed(slot); });
    location_color_chart = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/color_charts";
    location_color_chart_saved_colors =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/color_chart_saved_colors";

    lut_general.set_identity(65535.0f);
    lut_general_inverse.set_identity(65535.0f);
    try {
        read_cube_lut(lut_saturation, QStringLiteral(":/images/lut_saturation.cube"));
    } catch (const lv::exception&) {
        // The exception has reported itself; Harmonize Saturation then works with the identity.
        lut_saturation.set_identity(1.0f);
    }
    lut_saturation_blend.set_identity(1.0f);
    // Until the first colour match the match is the identity, so that nothing renders from zeros.
    lut_before_after.set_identity(255.0f);
    lut_before_after_raw.set_identity(255.0f);
    grey_curve_0 = grey_curve_1 = grey_curve_2 = lv::identity_curve();
    const QPolygonF chart({QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.75, 0.75), QPointF(0.25, 0.75)});
    polygon_color_chart_before = polygon_color_chart_after = chart;

    make_target_folder(location_color_chart, "location_color_chart");
    make_target_folder(location_color_chart_saved_colors, "location_color_chart_saved_colors");

    display_profile = display_profile_reader.get_primary_display_profile();

    lut_cube_image = make_lut_cube_image();
    thumbnail_lut_source = lut_cube_image.image.to_crossbreed();
    const QSize lut_thumbnail = thumbnail_size(lut_cube_image.width(), lut_cube_image.height());
    thumbnail_lut_source = thumbnail_lut_source.scaled_fast(lut_thumbnail.width(), lut_thumbnail.height());
    thumbnail_lut = thumbnail_lut_source;
    thumbnail_lut.image = lv::image_crossbreed(thumbnail_lut_source.image);
    const lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
    lut_cube_image.image.set_icc_profile(static_cast<void*>(srgb.get()));
    lut_cube_image.image.create_transform(display_profile);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    central->setStyleSheet(QStringLiteral("*{color: rgb(228,228,228);}#central{ background-color: rgb(47,47,47);}"));
    setCentralWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* right_column = new QVBoxLayout;
    right_column->setContentsMargins(0, 0, 0, 0);
    right_column->setSpacing(0);
    setup_layout_header(grid);

    scroll_area_right = new QScrollArea;
    scroll_area_right->setStyleSheet(QStringLiteral("QScrollArea{border-style:none;}"));
    scroll_area_right->setContentsMargins(0, 0, 0, 0);
    scroll_area_right->setWidgetResizable(true);
    scroll_area_right->setFixedWidth(315);
    scroll_area_right->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area_right->horizontalScrollBar()->setEnabled(false);
    lv::style_scrollbars(scroll_area_right);
    auto* column_widget = new QWidget;
    column_widget->setObjectName(QStringLiteral("scrollarea_widget"));
    column_widget->setStyleSheet(
        QStringLiteral("#scrollarea_widget{background:qlineargradient(x1:0 y1:0,x2:1 y2:0,stop:0 rgb(45,45,45),stop:1 "
                       "rgb(34,34,34));}*{background:transparent;}"));
    column_widget->setLayout(right_column);
    scroll_area_right->setWidget(column_widget);
    grid->addWidget(scroll_area_right, 0, 1, 4, 1);
    grid->setRowMinimumHeight(0, 42);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 0);
    grid->setRowStretch(2, 0);
    grid->setRowStretch(3, 1);

    setup_layout_histogram(right_column);
    setup_layout_view_and_navigator(grid, right_column);
    init_colour_engine();
    setup_layout_general_color_manipulation(right_column);
    setup_layout_images(right_column);
    setup_layout_create_target(right_column);
    setup_saved_colors();
    right_column->addStretch(1);

    apply_d50_fallback_profile();

    display_profile_preview = display_profile_reader_preview.get_primary_display_profile();

    lv::graphics_view* view = preview_area->view_widget->view;
    view->paint_before_callback = [this](QPainter&) { render_trigger_paint(); };
    view->mouse_press_callback = [this](QMouseEvent* event) { view_mouse_press(event); };
    view->mouse_release_callback = [this](QMouseEvent* event) { view_mouse_release(event); };
    view->mouse_move_callback = [this](QMouseEvent* event, bool& pass) { view_mouse_move(event, pass); };
    view->paint_after_callback = [this](QPainter& painter) { view_paint_overlay(painter); };
    view->paint_failed = [this](std::exception_ptr thrown) { report_later(thrown); };

    preview_area->view_widget->setAcceptDrops(true);
    preview_area->view_widget->drop_callback = [this](QDropEvent* event) { load_mime(event->mimeData(), 0); };
    for (QWidget* child : view->findChildren<QWidget*>())
        child->setAcceptDrops(false);

    // A window whose settings restored no view tab would show only black: the Preview tab is the one to see.
    if (!bt_image_after->isChecked() && !bt_image_before->isChecked() && !bt_image_preview->isChecked() &&
        !bt_image_lut->isChecked())
        bt_image_preview->setChecked(true);

    setAcceptDrops(true);
    setup_shortcuts();
    // Nothing in the window emits the area's save (it has no button bar); the slot is there for whoever does.
    connect(preview_area, &lv::widget_image_area::signal_image_save, this, [this] { save_image(); });

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(initial_geometry(screen->geometry().size(), nullptr));
    setMinimumSize(1150, 550);

    load_settings();
    // The image named on the command line is the document the program was opened with: it comes after the
    // restored Preview image, as a file-open event would.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        std::cout << "args[0]: " << args[1].toStdString() << " " << std::endl;
        preview_area->load_image(args[1]);
        // Fitted again once the window is shown and the view has its real size.
        QTimer::singleShot(0, this, [this] { navigator->zoom_to_fit(); });
    }
    // The restored images and tab are shown with their display correction from the first frame.
    update_icc_lut();
    update_image();
    qApp->installEventFilter(this);
    if (holds_setting(settings, settings_keys::window_geometry))
        restoreGeometry(read_setting(settings, settings_keys::window_geometry));
    connect(&timer_blink, &QTimer::timeout, this, [this] {
        points_blink_phase = !points_blink_phase;
        preview_area->update();
    });
    setWindowTitle(QStringLiteral("Tonequill"));
    setup_photoshop_controls();
}

MainWindow::~MainWindow()
{
    save_settings();
    // A window closed within the restore window leaves no flag behind that would keep a later one from saving.
    if (holds_restore_flag)
        lv::global_storage<std::string, bool>::remove("lc_dont_save_settings");
    qApp->removeEventFilter(this);
    if (display_profile)
        cmsCloseProfile(display_profile);
    display_profile = nullptr;
    // The preview's profile is opened a second time and closed here as well, so that nothing is left open.
    if (display_profile_preview)
        cmsCloseProfile(display_profile_preview);
    display_profile_preview = nullptr;
    if (instance_ == this)
        instance_ = nullptr;
    // The thread's handler goes back to the one before, unless a later window has put its own in place.
    if (lv::process_wait_handler* current = lv::process_wait::install(wait_handler_before);
        current != load_progress.get())
        lv::process_wait::install(current);
}
