/*
 * Builds the window's header row and runs what its controls start: mode changes, the target
 * panels, LUT export, the settings dialog and the about dialog. The mode is 0 for Pixel
 * Difference, 1 for Color Chart and 2 for Free Point. A click on a mode entry goes through
 * set_mode, which brings buttons, panels and options in line; then image_after_in_use is pointed
 * at the right picture, and only after that are the thumbnail and the LUT rebuilt. Many widgets
 * are tested for null before use, so set_mode can run while parts of the window do not exist.
 */
#include "main_window/main_window.h"

#include "main_window/settings_dialog.h"
#include "main_window/settings_keys.h"

#include "photoshop/photoshop_commands.h"

#include "engine/color_chart_point_new.h"
#include "engine/free_color_point_new.h"

#include "lv/image/image_freeimage.h"
#include "lv/image/image_tint.h"
#include "lv/shell/language.h"
#include "lv/views/graphics_view.h"
#include "lv/views/scene_image.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/dialog_about.h"
#include "lv/widgets/fader_long_round.h"
#include "lv/widgets/label.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/textedit.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <array>

#include <map>

namespace {

// A header icon and its grey copy, read once and kept for the life of the program.
struct header_icon
{
    QImage icon;
    QImage tinted;
};

// Loads a picture on first request and serves it from the map from then on. A path that cannot be
// read is stored too, as two null images, so it is not tried again and its width counts as 0. The
// returned reference stays valid, because std::map does not move its entries when others are
// added.
const header_icon& icon_for(const QString& path)
{
    static std::map<QString, header_icon> icons;
    auto found = icons.find(path);
    if (found == icons.end()) {
        QImage icon(path);
        QImage tinted = icon.isNull() ? QImage() : icon * QColor(146, 152, 148);
        found = icons.emplace(path, header_icon{std::move(icon), std::move(tinted)}).first;
    }
    return found->second;
}

const QString chart_icon = QStringLiteral(":/images/icon_mode_chart.png");
const QString free_icon = QStringLiteral(":/images/icon_mode_free.png");
const QString pixel_icon = QStringLiteral(":/images/icon_mode_pixel.png");
const QString checker_icon = QStringLiteral(":/images/icon_checker.png");
const QString export_icon = QStringLiteral(":/images/icon_export.png");
const QString gear_icon = QStringLiteral(":/images/icon_gear_wheel.png");

// Fixed size of a header control: its caption in the header font beside the icon drawn at half size.
void size_header_control(QWidget* control, const QString& caption, const QString& icon)
{
    // The font must be set before this runs, as the text is measured with it. The 15 pixels match
    // draw_button_combobox, which leaves 5 before the icon and 5 after it, and so 5 at the end: a
    // 60 pixel caption with a 48 pixel wide icon gives 60 + 24 + 15 = 99.
    const int text_width = QFontMetrics(control->font()).horizontalAdvance(caption);
    control->setFixedSize(text_width + icon_for(icon).icon.width() / 2 + 15, 30);
}

lv::button_dark_flat* drop_down_item(QVBoxLayout* layout, const QString& caption, const QString& tip)
{
    auto* button = new lv::button_dark_flat(caption);
    button->set_type(QStringLiteral("blank"));
    button->setToolTip(tip);
    layout->addWidget(button);
    return button;
}

void uncheck(QAbstractButton* button)
{
    if (button && button->isChecked())
        button->setChecked(false);
}

// Touches the button only on a real difference. Null is accepted, so callers can name widgets that
// may not exist.
void set_checked(QAbstractButton* button, bool checked)
{
    if (button && button->isChecked() != checked)
        button->setChecked(checked);
}

} // namespace

// Paints icon and caption for the combo boxes and the settings button. Callers pass the grey copy
// as icon and the original as icon_highlight. The disabled state is tested first, so a disabled
// control stays grey under the mouse; a combo box marked active stays highlighted without the
// mouse.
void draw_button_combobox(QPainter& painter, const QImage& icon, const QImage& icon_highlight, QWidget* widget)
{
    const int w = widget->width();
    const int h = widget->height();
    auto* combo = qobject_cast<lv::button_combobox*>(widget);
    const QImage* image = &icon;
    if (!widget->isEnabled()) {
        painter.setOpacity(0.5);
        painter.setPen(QColor(146, 152, 148));
    } else if (widget->underMouse() || (combo && combo->active)) {
        painter.setPen(QColor(255, 255, 255));
        image = &icon_highlight;
    } else {
        painter.setPen(QColor(146, 152, 148));
    }
    const int iw = image->width();
    const int ih = image->height();
    // Half size, centred in height, in whole-number arithmetic: with a control height of 30 and a
    // 48 pixel high icon the top is 15 - 12 = 3 and the drawn height 24, which leaves 3 below.
    painter.drawImage(QRectF(5.0, h / 2 - ih / 4, iw / 2, ih / 2), *image, QRectF(image->rect()));

    painter.setFont(widget->font());
    QString caption;
    if (auto* button = qobject_cast<lv::button_dark*>(widget))
        caption = button->text();
    else if (combo)
        caption = combo->title;
    painter.drawText(QRect(iw / 2 + 10, 0, w - h, h), Qt::AlignLeft | Qt::AlignVCenter, caption);
}

// Lays out the row from left to right in the order of the addWidget calls. Several paint callbacks
// capture the raw pointer of the control they are stored in, which lasts as long as the callback
// does.
void MainWindow::setup_layout_header(QGridLayout* grid)
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    header->setStyleSheet(QStringLiteral("#header{background-color:rgb(40,40,40);}"));
    header->setFixedHeight(80);
    grid->addWidget(header, 0, 0);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);

    auto* logo = new lv::label(QString());
    logo->setFixedSize(275, 38);
    logo->paint_callback = [logo](QPainter& painter) {
        static const QImage image(QStringLiteral(":/images/Tonequill_Logo.png"));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(0, 0, logo->width(), logo->height()), image);
    };
    row->addWidget(logo);
    // The controls after the logo have fixed sizes, so this stretch takes the free width and keeps
    // them at the right edge.
    row->addStretch(0);

    const QString mode_title = tr("Mode");
    auto* mode_menu = new lv::button_combobox(mode_title, 200, 90, this);
    mode_menu->popup->box_layout->setContentsMargins(10, 10, 10, 10);
    mode_menu->popup->box_layout->setSpacing(5);
    QFont header_font = mode_menu->font();
    header_font.setPixelSize(18);
    mode_menu->setFont(header_font);
    size_header_control(mode_menu, mode_title, chart_icon);
    mode_menu->paint_callback = [this, mode_menu](QPainter& painter) {
        const header_icon& icon = icon_for(mode == 2 ? free_icon : mode == 1 ? chart_icon : pixel_icon);
        draw_button_combobox(painter, icon.tinted, icon.icon, mode_menu);
    };
    row->addWidget(mode_menu);

    QVBoxLayout* mode_box = mode_menu->popup->box_layout;
    auto mode_entry = [mode_box](const QString& caption, const QString& tip) {
        lv::button_dark_flat* button = drop_down_item(mode_box, caption, tip);
        // No exclusive group is set up for the entries; set_mode keeps one of the three checked.
        button->setCheckable(true);
        return button;
    };
    bt_mode_color_chart = mode_entry(tr("Color Chart"), QString());
    bt_mode_free_point = mode_entry(
        tr("Free Point"),
        tr("Place points in the To Match and the Reference image that are used as \"from\" and \"to\" colors to "
           "calculate a LUT (Look Up Table).\nThis is similar to the color chart mode but the points can be "
           "independently moved and are not inside a movable rectangle."));
    bt_mode_pixel_difference = mode_entry(tr("Pixel Difference"), QString());
    connect(bt_mode_color_chart, &QPushButton::clicked, this, [this] { choose_color_chart_mode(); });
    connect(bt_mode_free_point, &QPushButton::clicked, this, [this] { choose_free_point_mode(); });
    connect(bt_mode_pixel_difference, &QPushButton::clicked, this, [this] { choose_pixel_difference_mode(); });
    // Needs all three entries, since set_mode tests only the first for null and then uses the
    // others as well.
    set_mode(0);

    const QString set_colors_title = tr("Set Colors");
    bt_set_colors = new lv::button_combobox(set_colors_title, 200, 50, this);
    bt_set_colors->setFont(header_font);
    size_header_control(bt_set_colors, set_colors_title, checker_icon);
    bt_set_colors->paint_callback = [this](QPainter& painter) {
        const header_icon& icon = icon_for(checker_icon);
        draw_button_combobox(painter, icon.tinted, icon.icon, bt_set_colors);
    };
    // Qt runs slots in the order they were connected: the selection is cleared first, then the
    // panels follow the button's active state.
    connect(bt_set_colors, &lv::button_combobox::clicked, this, [this] { clear_point_selection(); });
    connect(bt_set_colors, &lv::button_combobox::clicked, this, [this] {
        show_create_target_panels(bt_set_colors->active);
        update();
    });
    row->addSpacing(8);
    row->addWidget(bt_set_colors);

    QVBoxLayout* set_colors_box = bt_set_colors->popup->box_layout;
    auto* create_modify = new lv::button_dark_flat(tr("Create/Modify"));
    create_modify->setObjectName(QStringLiteral("bt_create_modify"));
    create_modify->set_type(QStringLiteral("blank"));
    create_modify->setFixedHeight(30);
    set_colors_box->addWidget(create_modify);
    connect(create_modify, &QPushButton::clicked, this, [this] {
        // The entry flips active itself, because the panels are shown by that flag and not by the
        // click: false becomes true and brings up the create panel, and with true it returns to
        // the two others.
        bt_set_colors->active = !bt_set_colors->active;
        show_create_target_panels(bt_set_colors->active);
    });
    layout_template_rows = new QGridLayout;
    layout_template_rows->setContentsMargins(0, 0, 0, 0);
    layout_template_rows->setSpacing(0);
    layout_template_rows->setMargin(0);
    set_colors_box->addLayout(layout_template_rows);

    const QString export_title = tr("Export LUT");
    auto* export_menu = new lv::button_combobox(export_title, 300, 200, this);
    export_menu->popup->box_layout->setContentsMargins(10, 10, 10, 10);
    export_menu->popup->box_layout->setSpacing(5);
    export_menu->setFont(header_font);
    size_header_control(export_menu, export_title, export_icon);
    export_menu->paint_callback = [export_menu](QPainter& painter) {
        const header_icon& icon = icon_for(export_icon);
        draw_button_combobox(painter, icon.tinted, icon.icon, export_menu);
    };
    row->addWidget(export_menu);

    QVBoxLayout* export_box = export_menu->popup->box_layout;
    bt_export_log_lut = drop_down_item(export_box, tr("Log Conversion LUT"),
                                       tr("Exports a LUT with all effects from the Log Conversion area."));
    bt_export_color_match_lut = drop_down_item(export_box, tr("Color Match LUT"), QString());
    bt_export_combined_lut =
        drop_down_item(export_box, tr("Combined LUT"),
                       tr("Saves a LUT with all effects from the General Color Manipulation area\nand the Look from "
                          "Before & After Image area."));
    bt_photoshop_log_lut = drop_down_item(export_box, tr("Log Conversion LUT \u2192 Photoshop"), QString());
    bt_photoshop_color_match_lut = drop_down_item(export_box, tr("Color Match LUT \u2192 Photoshop"), QString());
    bt_photoshop_combined_lut = drop_down_item(export_box, tr("Combined LUT \u2192 Photoshop"), QString());
    connect(bt_export_log_lut, &QPushButton::clicked, this, [this] { save_log_lut(); });
    connect(bt_export_color_match_lut, &QPushButton::clicked, this, [this] { save_lut_without_general(false); });
    connect(bt_export_combined_lut, &QPushButton::clicked, this, [this] { save_lut_with_everything(false); });
    connect(bt_photoshop_log_lut, &QPushButton::clicked, this, [this] { send_log_lut_to_photoshop(); });
    connect(bt_photoshop_color_match_lut, &QPushButton::clicked, this, [this] { send_color_match_lut_to_photoshop(); });
    connect(bt_photoshop_combined_lut, &QPushButton::clicked, this, [this] { send_combined_lut_to_photoshop(); });

    const QString settings_title = tr("Settings");
    auto* settings_button = new lv::button_dark(settings_title);
    settings_button->setObjectName(QStringLiteral("bt_settings"));
    settings_button->paint_base = false;
    settings_button->setFont(header_font);
    size_header_control(settings_button, settings_title, gear_icon);
    settings_button->paint_callback = [settings_button](QPainter& painter) {
        const header_icon& icon = icon_for(gear_icon);
        draw_button_combobox(painter, icon.tinted, icon.icon, settings_button);
    };
    settings_button->setToolTip(tr("Show settings dialog"));
    row->addWidget(settings_button);
    connect(settings_button, &QPushButton::clicked, this, [this] { open_settings_dialog(); });

    auto* info = new lv::button_dark(QString());
    info->setObjectName(QStringLiteral("bt_info"));
    info->setFixedSize(20, 20);
    info->set_icon(QStringLiteral(":/images/info_round.png"), -1, -1, lv::pixel_argb(0xFFF0F0F0),
                   lv::pixel_argb(0xFF818885));
    info->set_type(QStringLiteral("blank"));
    info->scale_icon = true;
    info->scaled_icon_width = 20;
    info->setToolTip(tr("Show informations about this program"));
    row->addSpacing(5);
    row->addWidget(info);
    connect(info, &QPushButton::clicked, this, [this] { show_about_dialog(); });
}

// Stores the mode and adapts the widgets to it. It does not rebuild the thumbnail or the LUT: the
// choose methods do that afterwards, once they have selected the reference picture.
void MainWindow::set_mode(int new_mode)
{
    // A stored mode out of range (a damaged settings file) counts as the default, Color Chart.
    mode = new_mode >= 0 && new_mode <= 2 ? new_mode : 1;
    view_dirty = true;
    if (bt_mode_color_chart) {
        bt_mode_color_chart->setChecked(mode == 1);
        bt_mode_free_point->setChecked(mode == 2);
        bt_mode_pixel_difference->setChecked(mode == 0);
    }

    if (bt_set_colors) {
        // Pixel Difference disables the Set Colors button below, so an open create panel has to be
        // closed first: otherwise the two normal panels would stay hidden with that button unable
        // to bring them back.
        if (bt_set_colors->active && mode == 0) {
            bt_set_colors->active = false;
            if (panel_create_target)
                panel_create_target->hide();
            if (panel_target_matching)
                panel_target_matching->show();
            if (panel_log_conversion)
                panel_log_conversion->show();
            reset_view_tool();
            update();
        }
        bt_set_colors->setEnabled(mode != 0);
        bt_set_colors->update();
    }

    // Free Point switches both options off, but only if both exist.
    if (mode == 2 && cb_harmonize_saturation && cb_keep_grey) {
        set_checked(cb_harmonize_saturation, false);
        set_checked(cb_keep_grey, false);
    }
    const std::array<QAbstractButton*, 7> options = {cb_white_balance,
                                                     cb_white_balance_keep_full_black_white,
                                                     cb_neutralize_picked_after_colors,
                                                     cb_harmonize_saturation,
                                                     cb_before_after_color_matching,
                                                     cb_keep_white_black,
                                                     cb_keep_grey};
    // Color Chart switches all seven on whenever it is set, also those the user had turned off. If
    // a single one does not exist, none is touched, so a partly built window is not half switched.
    if (mode == 1 && std::all_of(options.begin(), options.end(), [](QAbstractButton* b) { return b != nullptr; })) {
        for (QAbstractButton* option : options)
            set_checked(option, true);
    }

    // Saved colors in Pixel Difference mode release the point tools and show the factor faders.
    // Any other combination gets the point layout here, Pixel Difference with a reference picture
    // included.
    if (mode == 0 && rb_color_chart_saved_after_colors && rb_color_chart_saved_after_colors->isChecked()) {
        uncheck(bt_add_color_points);
        uncheck(bt_add_grey_points);
        uncheck(bt_delete_points);
        apply_mode_layout(false);
    } else {
        apply_mode_layout(true);
    }
}

// Handles two opposite groups: true enables the point widgets and hides the factor faders, false
// disables the first and shows the second. Point widgets are disabled rather than hidden, so they
// keep their place.
void MainWindow::apply_mode_layout(bool point_layout)
{
    for (QWidget* widget : mode_point_widgets)
        if (widget)
            widget->setEnabled(point_layout);
    for (QWidget* widget : mode_factor_faders)
        if (widget)
            widget->setVisible(!point_layout);
}

// Reads through image_after_in_use, so that pointer has to be set before the call.
void MainWindow::rebuild_after_thumbnail()
{
    const QSize size = thumbnail_size(image_after_in_use->width(), image_after_in_use->height());
    // An empty Reference has no shape to fit: the tab shows its blank card.
    if (size.isEmpty())
        thumbnail_after = lv::image_unified<lv::image_crossbreed>(500, 285, true);
    else
        thumbnail_after = image_after_in_use->scaled_fast(size.width(), size.height()).image.to_crossbreed();
    if (bt_image_after)
        bt_image_after->update();
}

// Returns true when the change is refused. That is the case while the reference image option
// exists and is not checked; without that button nothing is refused. Restoring the check marks
// with setChecked emits no clicked signal, so the choose methods are not called again.
bool MainWindow::refuse_mode_change_for_saved_colors()
{
    if (!rb_color_chart_after_image || rb_color_chart_after_image->isChecked())
        return false;
    report({lv::failure::level::critical, tr("No Reference Image Loaded"),
            tr("Currently a saved color chart is loaded.\nPlease load a Reference Image first before switching "
               "modes.")});
    // The clicked entry toggled itself: show the mode that stays.
    set_checked(bt_mode_color_chart, mode == 1);
    set_checked(bt_mode_free_point, mode == 2);
    set_checked(bt_mode_pixel_difference, mode == 0);
    return true;
}

// Expects mode and image_after_in_use to be final. The LUT goes before the repaint so that the
// preview draws with the new one, and lut_before_after is also what the color match exports read.
void MainWindow::recompute_after_mode_change()
{
    rebuild_after_thumbnail();
    calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
    if (preview_area)
        preview_area->update();
}

// Unlike the other two choices, this one is not refused while saved chart colors are in use; it
// points image_after_in_use at them instead.
void MainWindow::choose_color_chart_mode()
{
    set_mode(1);
    view_dirty = true;
    if (rb_color_chart_saved_after_colors && rb_color_chart_saved_after_colors->isChecked())
        image_after_in_use = &image_after_saved_colors;
    else
        image_after_in_use = &image_after;
    recompute_after_mode_change();
    apply_mode_layout(true);
    // The fader counts in hundredths: a radius of 0.03 is shown as 3. choose_free_point_mode does
    // the same with the radius of its own point class.
    if (fader_point_radius)
        fader_point_radius->set_value(color_chart_point_new::radius * 100.0f, false);
}

// The refusal is checked before anything changes, so a refused click leaves mode, picture and LUT
// as they were. The result tells the caller whether the mode was taken.
bool MainWindow::choose_mode_with_reference_image(int new_mode)
{
    if (refuse_mode_change_for_saved_colors())
        return false;
    set_mode(new_mode);
    view_dirty = true;
    image_after_in_use = &image_after;
    recompute_after_mode_change();
    // Has to follow set_mode, which gives Pixel Difference the point layout unless saved colors
    // are checked; this call turns it into the fader layout.
    apply_mode_layout(new_mode != 0);
    return true;
}

void MainWindow::choose_free_point_mode()
{
    // After a refusal the old mode stays, so the fader must keep that mode's radius.
    if (choose_mode_with_reference_image(2) && fader_point_radius)
        fader_point_radius->set_value(free_color_point_new::radius * 100.0f, false);
}

void MainWindow::choose_pixel_difference_mode()
{
    choose_mode_with_reference_image(0);
}

// Goes back to dragging the view by hand. The item's cursor is removed too, because a cursor set
// on an item covers the view's own.
void MainWindow::reset_view_tool()
{
    if (!preview_area)
        return;
    lv::view_widget* widget = preview_area->view_widget;
    widget->view->setDragMode(QGraphicsView::ScrollHandDrag);
    if (widget->item)
        widget->item->unsetCursor();
}

// Switches between the create panel and the pair of normal panels, and releases the point tools
// either way, so that none stays checked across the switch. The panels may be null, but
// bt_set_colors must exist.
void MainWindow::show_create_target_panels(bool create_target)
{
    if (panel_create_target)
        panel_create_target->setVisible(create_target);
    if (panel_target_matching)
        panel_target_matching->setVisible(!create_target);
    if (panel_log_conversion)
        panel_log_conversion->setVisible(!create_target);
    uncheck(bt_add_color_points);
    uncheck(bt_add_grey_points);
    uncheck(bt_delete_points);
    reset_view_tool();
    bt_set_colors->repaint();
    bt_set_colors->update();
}

// The text "srgb" gives 0 and "adobe" gives 1. The preview area receives the setting even when the
// text was not recognised.
void MainWindow::apply_d50_fallback_profile()
{
    // Any other stored text leaves the fallback in use as it is.
    const QString fallback = read_setting(settings, settings_keys::d50_fallback_profile);
    if (fallback == QLatin1String("srgb"))
        non_d50.fallback = 0;
    else if (fallback == QLatin1String("adobe"))
        non_d50.fallback = 1;
    if (preview_area)
        preview_area->non_d50 = non_d50;
}

// Order matters here: photoshop_driver runs before the dialog takes the driver pointer, and the
// language is read before the dialog can change it, as the comparison at the end needs the old
// value.
void MainWindow::open_settings_dialog()
{
    photoshop_driver(photoshop, read_setting(settings, settings_keys::photoshop_version));
    const QString language = lv::language_suffix(read_setting(settings, settings_keys::lang));
    {
        dialog_settings dialog(photoshop.get(), this);
        dialog.exec();
    }
    // Runs however the dialog was closed, as the result of exec is not looked at.
    apply_d50_fallback_profile();
    lv::ask_for_application_restart_if_language_changed(
        this, language, lv::language_suffix(read_setting(settings, settings_keys::lang)));
}

QString MainWindow::shortcut_help_text()
{
    struct shortcut
    {
        // The X in CtXrl marks a key name until shortcut_help_for_platform has replaced it, so the
        // text is not meant to be shown without that step.
        const char* keys;
        const char* text;
    };
    // QT_TR_NOOP only marks the strings for the translation tools; the lookup happens through tr
    // in the loop below, at each call. The rows are description only: a changed key must be
    // changed here by hand as well.
    static const shortcut rows[] = {
        {QT_TR_NOOP("CtXrl+C:"), QT_TR_NOOP("Copies the currently viewed image into the clipboard")},
        {QT_TR_NOOP("CtXrl+V:"), QT_TR_NOOP("Pastes an image from the clipboard")},
        {QT_TR_NOOP("CtXrl+O:"), QT_TR_NOOP("Opens the file open dialog")},
        {QT_TR_NOOP("A:"),
         QT_TR_NOOP("Loads previous Reference and To Match images in their respective folder (sorted by name)")},
        {QT_TR_NOOP("D:"),
         QT_TR_NOOP("Loads next Reference and To Match images in their respective folder (sorted by name)")},
        {QT_TR_NOOP("CtXrl+A:"),
         QT_TR_NOOP("Loads previous Reference and To Match images in their respective folder (sorted by name) and "
                    "saves a combined LUT with an automatic filename in the last saved in folder")},
        {QT_TR_NOOP("CtXrl+D:"),
         QT_TR_NOOP("Loads next Reference and To Match images in their respective folder (sorted by name) and saves "
                    "a combined LUT with an automatic filename in the last saved in folder")},
        {QT_TR_NOOP("Left arrow key:"),
         QT_TR_NOOP("Loads previous preview image in its respective folder (sorted by name)")},
        {QT_TR_NOOP("Right arrow key:"),
         QT_TR_NOOP("Loads next preview image in its respective folder (sorted by name)")},
        {QT_TR_NOOP("S:"), QT_TR_NOOP("Save combined LUT via file save dialog")},
        {QT_TR_NOOP("CtXrl+S:"), QT_TR_NOOP("Save combined LUT with an automatic filename in the last used folder")},
        {QT_TR_NOOP("CtXrl+0:"), QT_TR_NOOP("Fit image to view")},
        {QT_TR_NOOP("Alt+0:"), QT_TR_NOOP("Zoom to 1:1 (100%)")},
        {QT_TR_NOOP("Z:"), QT_TR_NOOP("Zoom to 1:1 (100%) view at the mouse cursor")},
        {QT_TR_NOOP("1:"), QT_TR_NOOP("Show Reference image")},
        {QT_TR_NOOP("2:"), QT_TR_NOOP("Show To Match image")},
        {QT_TR_NOOP("3:"), QT_TR_NOOP("Show preview")},
        {QT_TR_NOOP("4:"), QT_TR_NOOP("Show LUT visualisation")},
        {QT_TR_NOOP("Q:"), QT_TR_NOOP("Toggles Log Conversion area (eye icon)")},
        {QT_TR_NOOP("W:"), QT_TR_NOOP("Toggles Target Matching area (eye icon)")},
        {QT_TR_NOOP("E:"), QT_TR_NOOP("Toggles color limit highlight mode")},
        {QT_TR_NOOP("F:"),
         QT_TR_NOOP("While held makes the color chart points and free color points blink to make them easier to "
                    "see")},
        {QT_TR_NOOP("Alt+I:"),
         QT_TR_NOOP("Toggles if image and monitor color profiles should be applied for the view")},
    };
    QString text = QStringLiteral("<h3>") + tr("Shortcuts:") + QStringLiteral("</h3>\n<table>\n");
    // The strings go into the HTML as they are, so a "<" or "&" in a row would be read as markup.
    for (const shortcut& row : rows)
        text += QStringLiteral("<tr><td>") + tr(row.keys) + QStringLiteral("</td><td>") + tr(row.text) +
                QStringLiteral("</td></tr>\n");
    text += QStringLiteral("</table>\n<br>") +
            tr("Holding the ALT key when loading a reference color chart loads it without restoring intentionally "
               "deleted points.") +
            QStringLiteral("<br>\n<br>\n") +
            tr("You can select and deselect multiple points while holding shift or ctrl and clicking them or drawing "
               "a rectangle around them.") +
            QStringLiteral("<br>\n");
    return text;
}

QString MainWindow::shortcut_help_for_platform(QString html)
{
    // Qt's control modifier is the Command key only on macOS; elsewhere the keys keep their names.
#ifdef Q_OS_MACOS
    html.replace(QStringLiteral("Ctrl"), QStringLiteral("Cmd"));
    html.replace(QStringLiteral("Strg"), QStringLiteral("Cmd"));
#endif
    // The match is case-sensitive and needs the X: "CtXrl+O:" becomes "Ctrl+O:" through the second
    // call, while the small "ctrl" in the selection hint stays.
    html.replace(QStringLiteral("StXrg"), QStringLiteral("Ctrl"));
    html.replace(QStringLiteral("CtXrl"), QStringLiteral("Ctrl"));
    return html;
}

void MainWindow::show_about_dialog()
{
    lv::dialog_about about(this, true, QStringLiteral("#logobg{background-color:rgb(25,25,25);}"), 70, 20);
    about.default_3rdparty_libs(true, true);
    auto* help = new lv::textedit(shortcut_help_text());
    help->setObjectName(QStringLiteral("shortcut_help"));
    // The editor's own HTML is taken, not the source text, and is put back with the key names
    // replaced.
    help->setText(shortcut_help_for_platform(help->toHtml()));
    help->setReadOnly(true);
    help->setContextMenuPolicy(Qt::NoContextMenu);
    help->setFixedHeight(static_cast<int>(help->sizeHint().height() * 2.2));
    // The dialog's layout takes the editor over, so it is destroyed with the dialog. fix_size
    // comes after it has been added and before the dialog is shown.
    about.main_layout->addWidget(help);
    about.fix_size();
    about.exec_centered_on(this);
}
