/*
 * Builds the image view with its row of tabs and the navigator card, and holds the handlers behind
 * them. A tab stands for one picture: its click selects what the view shows, its drop and menu
 * load a new picture, and its paint callback draws the card with the current thumbnail. Handlers
 * mostly set view_dirty and request a repaint, leaving the rendering to whoever finds the flag
 * set. A loaded Preview passes from the area into its image slot, after which transform, thumbnail
 * and view are renewed. The setup must run before the other handlers, which use its widgets
 * without testing them.
 */
#include "main_window/main_window.h"

#include "main_window/settings_keys.h"

#include "lv/image/freeimage_file_extensions.h"
#include "lv/shell/file_dialogs.h"
#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/panel.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <new>

namespace {

// The "+" icon in its two looks, made once per process.
struct plus_icons
{
    QImage normal;
    QImage hover;
    plus_icons()
    {
        // ARGB32 holds one unpremultiplied QRgb per pixel, which the loop below relies on when it
        // casts the scan lines and writes colours beside an unchanged alpha. If the icon cannot be
        // loaded, both images are null, the loop has no rows, and nothing is drawn.
        hover = QImage(QStringLiteral(":/images/icon_plus.png")).convertToFormat(QImage::Format_ARGB32);
        normal = hover;
        for (int y = 0; y < hover.height(); ++y) {
            // The two images share their pixels after the assignment above. The non-const
            // scanLine() detaches hover before its pointer is taken, so writing through h leaves
            // normal alone.
            auto* h = reinterpret_cast<QRgb*>(hover.scanLine(y));
            auto* n = reinterpret_cast<QRgb*>(normal.scanLine(y));
            for (int x = 0; x < hover.width(); ++x) {
                // Only the alpha of the file counts: it is the shape of the plus, and the colour
                // is replaced, grey-green for normal and white for hover.
                n[x] = qRgba(136, 153, 147, qAlpha(n[x]));
                h[x] = qRgba(255, 255, 255, qAlpha(h[x]));
            }
        }
    }
};

const plus_icons& plus()
{
    // Built at the first call, which is the first paint of a menu button, so the application and
    // its resources exist by then.
    static const plus_icons icons;
    return icons;
}

// The header outline of a tab card and of the navigator card.
QPainterPath card_header(int w)
{
    // Runs clockwise from the right side, with the upper corners rounded at radius 10. Qt counts
    // angles counterclockwise, hence the negative sweeps: for w = 200 the left arc goes from (1,
    // 11) to (11, 1) and the right one from (189, 1) to (199, 11). Filling closes the small gap
    // left at the start point.
    QPainterPath path;
    path.moveTo(w - 1, 10);
    path.lineTo(w - 1, 40);
    path.lineTo(1, 40);
    path.lineTo(1, 10);
    path.arcTo(QRectF(1, 1, 20, 20), 180, -90);
    path.lineTo(w - 11, 1);
    path.arcTo(QRectF(w - 21, 1, 20, 20), 90, -90);
    return path;
}

// The button is made without a parent and gets one through the layout, which also fixes its place:
// entries appear in the order of the calls. No command is attached here; the caller connects the
// returned button.
lv::button_dark_flat* drop_down_entry(QVBoxLayout* layout, const QString& text, const QString& tip, int height)
{
    auto* button = new lv::button_dark_flat(text);
    button->set_type(QStringLiteral("blank"));
    button->setFixedHeight(height);
    button->setToolTip(tip);
    layout->addWidget(button);
    return button;
}

} // namespace

// Size of a tab thumbnail for a picture, within the 500 x 285 that the blank thumbnails also have.
// A picture without pixels gives 0 x 0, which callers can test with isEmpty().
QSize MainWindow::thumbnail_size(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QSize(0, 0);
    int w = 0;
    int h = 0;
    fit_into(width, height, 500.0, 285.0, w, h);
    return QSize(w, h);
}

void MainWindow::setup_layout_view_and_navigator(QGridLayout* grid, QVBoxLayout* right_column)
{
    label_resolution_warning =
        new QLabel(tr("The Reference and To Match images have different resolutions! They should have the same in "
                      "the Pixel Difference Mode."),
                   this);
    label_resolution_warning->setStyleSheet(
        "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
        "QLabel{font-size:12px;color:red;}");
    label_resolution_warning->setMinimumHeight(20);
    // Its row keeps its height while the warning is hidden: showing it must not push the view down (and out of fit).
    QSizePolicy keep_place = label_resolution_warning->sizePolicy();
    keep_place.setRetainSizeWhenHidden(true);
    label_resolution_warning->setSizePolicy(keep_place);
    label_resolution_warning->hide();
    grid->addWidget(label_resolution_warning, 1, 0);

    preview_area = new lv::widget_image_area(this, true, false, true);
    preview_area->setAcceptDrops(false);
    preview_area->report = [this](const lv::failure& failure) { report(failure); };
    // Read from the same setting that folder_chosen writes below, so a folder chosen in one
    // session is the starting folder of the next.
    preview_area->folder = read_setting(settings, settings_keys::last_image_load_path);
    preview_area->folder_chosen = [this](const QString& folder) {
        write_setting(settings, settings_keys::last_image_load_path, folder);
    };
    connect(preview_area, &lv::widget_image_area::signal_image_load, this,
            [this](const QString& filename) { preview_image_loaded(filename); });
    // A To Match or Reference shown keeps its place and zoom when a Preview image arrives.
    preview_area->fit_callback = [this] {
        if (view_fits_preview())
            fit_view();
    };

    lv::view_widget* widget = preview_area->view_widget;
    // The view is taken out and added again so that it gets a stretch of its own; the tab row then
    // goes in above it. The final stretches are 1 for the row and 4 for the view: of 500 pixels to
    // share, about 100 go to the tabs and 400 to the picture, unless size limits interfere.
    widget->main_layout->removeWidget(widget->view);
    widget->main_layout->addWidget(widget->view, 1);
    auto* tab_row_widget = new QWidget;
    // The name ties the style sheet to this one widget. A rule without it would also colour the
    // tabs and menus inside the row.
    tab_row_widget->setObjectName(QStringLiteral("buttons"));
    tab_row_widget->setStyleSheet(QStringLiteral("#buttons{background-color:rgb(14,14,14);}"));
    auto* tab_row = new QHBoxLayout(tab_row_widget);
    tab_row->setContentsMargins(6, 6, 6, 6);
    tab_row->setSpacing(10);
    widget->main_layout->insertWidget(0, tab_row_widget);
    widget->main_layout->setStretch(0, 1);
    widget->main_layout->setStretch(widget->main_layout->indexOf(widget->view), 4);

    const QString load_tip = tr("Load a photo. This is the photo taken with a regular lighting setup.");
    const QString photoshop_tip =
        tr("Select the layer(s) in Photoshop which you want to get, or deselect all layers if you want to get the "
           "composite of all layers.");
    // Must be set before the first drop_down_entry() call below, which takes its height from it.
    dropdown_row_height = 30;
    // Tabs stand in the row in the order they are made. The slot is what load_mime() receives for
    // a drop: 1 for To Match, 2 for Reference, 3 for Preview. 0 means no picture can be loaded
    // there, and the caller installs its own drop handler.
    auto make_tab = [this, tab_row](const QString& text, int slot) {
        auto* tab = new lv::button_custom(text);
        tab->setCheckable(true);
        tab->setAcceptDrops(true);
        if (slot > 0) {
            tab->drop_callback = [this, slot](QDropEvent* event) {
                load_mime(event->mimeData(), slot);
                event->accept();
            };
        }
        connect(tab, &QPushButton::clicked, this, [this, tab] { select_view_tab(tab); });
        tab_row->addWidget(tab);
        return tab;
    };
    // The popup height follows the number of entries: two rows of 30 plus 20 make the 80 passed
    // below, three rows plus 20 make 110. Adding an entry means raising it. The button's position
    // is not set here, because it depends on the tab's width; paint_view_tab() places it.
    auto make_menu = [this](lv::button_custom* tab, int popup_height) {
        auto* menu = new lv::button_combobox(QString(), 300, popup_height, this, tab);
        menu->popup->box_layout->setSpacing(0);
        menu->paint_callback = [menu](QPainter& painter) {
            const bool hover = menu->underMouse();
            painter.drawImage(QRect(0, 0, menu->width(), menu->height()), hover ? plus().hover : plus().normal);
        };
        connect(menu, &lv::button_combobox::clicked, this, [this] { clear_point_selection(); });
        menu->setFixedSize(18, 18);
        return menu;
    };

    bt_image_after = make_tab(tr("Reference"), 2);
    menu_image_after = make_menu(bt_image_after, 110);
    QVBoxLayout* after_box = menu_image_after->popup->box_layout;
    bt_after_load_file = drop_down_entry(after_box, tr("Load File..."), load_tip, dropdown_row_height);
    bt_after_from_photoshop =
        drop_down_entry(after_box, tr("Get Image or Layer from Photoshop"), photoshop_tip, dropdown_row_height);
    bt_after_save_as_template = drop_down_entry(after_box, tr("Save as Template"), QString(), dropdown_row_height);
    // Stays empty here and only reserves the place of the saved-colour rows, below the three fixed
    // entries.
    layout_saved_colors_rows = new QGridLayout;
    layout_saved_colors_rows->setContentsMargins(0, 0, 0, 0);
    layout_saved_colors_rows->setSpacing(0);
    after_box->addLayout(layout_saved_colors_rows);

    bt_image_before = make_tab(tr("To Match"), 1);
    menu_image_before = make_menu(bt_image_before, 80);
    menu_image_before->setToolTip(load_tip);
    QVBoxLayout* before_box = menu_image_before->popup->box_layout;
    bt_before_load_file = drop_down_entry(before_box, tr("Load File..."), load_tip, dropdown_row_height);
    bt_before_from_photoshop =
        drop_down_entry(before_box, tr("Get Image or Layer from Photoshop"), photoshop_tip, dropdown_row_height);

    bt_image_preview = make_tab(tr("Preview"), 3);
    menu_image_preview = make_menu(bt_image_preview, 80);
    QVBoxLayout* preview_box = menu_image_preview->popup->box_layout;
    bt_preview_load_file = drop_down_entry(preview_box, tr("Load File..."), QString(), dropdown_row_height);
    bt_preview_from_photoshop =
        drop_down_entry(preview_box, tr("Get Image or Layer from Photoshop"), photoshop_tip, dropdown_row_height);

    bt_image_lut = make_tab(tr("LUT Visualisation"), 0);
    // make_tab() lets this tab accept drops too, so a picture dropped here gets an explanation
    // instead of being refused without a word.
    bt_image_lut->drop_callback = [this](QDropEvent* event) {
        report({lv::failure::level::critical, tr("Can't drop into the LUT visualization"),
                tr("An image can't be dropped into the LUT visualisation.")});
        event->accept();
    };

    // Blank pictures for the time before a load. thumbnail_lut gets none here, as paint_view_tab()
    // skips a null image.
    thumbnail_preview = lv::image_unified<lv::image_crossbreed>(500, 285, true);
    thumbnail_before = lv::image_unified<lv::image_crossbreed>(500, 285, true);
    thumbnail_after = lv::image_unified<lv::image_crossbreed>(500, 285, true);
    // The callbacks read the thumbnail member at each paint, so replacing it and updating the tab
    // is enough to show a new one.
    bt_image_before->paint_callback = [this](QPainter& p) {
        paint_view_tab(p, bt_image_before, menu_image_before, thumbnail_before);
    };
    bt_image_after->paint_callback = [this](QPainter& p) {
        paint_view_tab(p, bt_image_after, menu_image_after, thumbnail_after);
    };
    bt_image_preview->paint_callback = [this](QPainter& p) {
        paint_view_tab(p, bt_image_preview, menu_image_preview, thumbnail_preview);
    };
    bt_image_lut->paint_callback = [this](QPainter& p) { paint_view_tab(p, bt_image_lut, nullptr, thumbnail_lut); };

    // The Photoshop entries and "Save as Template" reach their commands once those are built.
    connect(bt_before_load_file, &QPushButton::clicked, this, [this] {
        clear_point_selection();
        open_image_dialog(1);
    });
    connect(bt_after_load_file, &QPushButton::clicked, this, [this] { open_image_dialog(2); });
    connect(bt_preview_load_file, &QPushButton::clicked, this, [this] {
        // A file that could not be loaded names nothing: the area keeps its image and its name (none for a
        // pasted image, which is then still written at shutdown).
        if (preview_area->load_image() && !preview_area->folder.isEmpty() && !preview_area->file_name.isEmpty())
            write_setting(settings, settings_keys::settings_file_last_image,
                          preview_area->folder + "/" + preview_area->file_name);
        // Runs whether or not a file was loaded, so a cancelled dialog also clears the selection.
        clear_point_selection();
    });

    grid->addWidget(preview_area, 3, 0);

    navigator = new lv::navigator_zoom_widget_2(widget, this);
    // Set before the next line, which copies it to the inner view; in the other order that view
    // would receive an empty handler.
    navigator->paint_failed = [this](std::exception_ptr thrown) { report_later(thrown); };
    navigator->navigation_view->paint_failed = navigator->paint_failed;
    bt_icc = new lv::button_dark_flat(QStringLiteral("ICC"));
    bt_icc->set_type(QStringLiteral("blank"));
    bt_icc->setFixedSize(33, 22);
    bt_icc->setCheckable(true);
    bt_icc->setChecked(true);
    bt_icc->setToolTip(QString());
    navigator->header_layout->insertWidget(2, bt_icc);
    connect(
        bt_icc, &QPushButton::clicked, bt_icc,
        [this] {
            view_dirty = true;
            preview_area->update();
        },
        Qt::DirectConnection);
    bt_icc->hide();

    bt_hatching = new lv::button_dark_flat(QString());
    bt_hatching->set_multicolor_icon(QStringLiteral(":/images/icon_hatching_off.png"), -1, -1,
                                     lv::pixel_argb(0xFFF0F0F0), lv::pixel_argb(0xFF818885));
    bt_hatching->set_checked_icon(QStringLiteral(":/images/icon_hatching_on.png"), -1, -1, lv::pixel_argb(0xFFF0F0F0),
                                  lv::pixel_argb(0xFF818885));
    bt_hatching->set_type(QStringLiteral("blank"));
    bt_hatching->setFixedSize(23, 22);
    bt_hatching->setCheckable(true);
    bt_hatching->setToolTip(
        tr("Highlights all completely black (0,0,0) and white (255,255,255) pixels with a red hatching\nand when at "
           "least one color channel is 0 or 255 with a red-green-blue hatching.\nHotkey: E"));
    // Inserted at the same index as the ICC button, which moves one place to the right: hatching
    // stands at 2, ICC at 3.
    navigator->header_layout->insertWidget(2, bt_hatching);
    connect(
        bt_hatching, &QPushButton::clicked, bt_hatching,
        [this] {
            view_dirty = true;
            preview_area->update();
        },
        Qt::DirectConnection);

    navigator->paint_callback = [this](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(83, 83, 83), 1.0));
        painter.setBrush(QColor(47, 47, 47));
        const int w = navigator->width();
        const int h = navigator->height();
        painter.drawPath(card_header(w));
        // A QRect made from two points includes the second one, and the pen draws one pixel beyond
        // it. The right edge therefore falls on w - 1, in line with the header's side.
        painter.drawRect(QRect(QPoint(1, 40), QPoint(w - 2, h - 2)));
    };
    connect(navigator->button_fit, &QPushButton::clicked, this, [this] { fit_view(); });
    connect(navigator, &lv::navigator_zoom_widget_2::view_changed, this, [this] {
        // Looked up at each signal, so it may be set after this connection or stay empty.
        if (lambda_view_change)
            lambda_view_change();
    });

    auto* navigator_grid = new QGridLayout;
    navigator_grid->setContentsMargins(18, 0, 15, 10);
    navigator_grid->setHorizontalSpacing(0);
    navigator_grid->setVerticalSpacing(0);
    navigator_grid->addWidget(navigator);
    auto* navigator_panel = new lv::panel(navigator_grid, true);
    right_column->addWidget(navigator_panel);
    navigator_panel->setStyleSheet(QString());

    // Both views keep the address of an image inside preview_area. New pixels put into those
    // members are seen without setting the pointers again, but the pointers are good only as long
    // as the area lives.
    widget->view->viewport_image = &preview_area->render_view.image;
    navigator->navigation_view->viewport_image = &preview_area->render_navigator.image;
}

// Slot 1 is To Match and any other value is taken as the Reference. The Preview does not come
// through here, since its area has a dialog of its own.
void MainWindow::open_image_dialog(int slot)
{
    const QString folder =
        read_setting(settings, slot == 1 ? settings_keys::path_image_before : settings_keys::path_image_after);
    const QString filter = tr("All Supported Image Files") + " (" +
                           lv::freeimage_file_extensions::filter_normal().join(QStringLiteral(" ")) + ")";
    const QString file = lv::get_open_file_name(this, tr("Open Photo"), folder, filter);
    // Lets pending events run, such as the repaint where the dialog stood, before a load occupies
    // the thread. Other handlers may run here as well, so state read before this line can have
    // changed after it.
    QApplication::processEvents();
    if (file.isEmpty())
        return;
    if (slot == 1)
        do_load_before_image(file, false);
    else
        do_load_after_image(file, false);
}

void MainWindow::select_view_tab(lv::button_custom* tab)
{
    // A click on the tab already checked has just unchecked it, as the buttons are plain checkable
    // ones. Setting all four restores it and leaves exactly one checked.
    for (lv::button_custom* t : {bt_image_after, bt_image_before, bt_image_preview, bt_image_lut})
        t->setChecked(t == tab);
    view_dirty = true;
    update_icc_lut();
    preview_area->update();
    preview_area->view_widget->view->viewport()->update();
}

void MainWindow::clear_point_selection()
{
    // -1 stands for no corner being dragged. view_dirty is left alone: markers are painted over
    // the picture by view_paint_overlay(), so a repaint is enough.
    chart_corner_dragged = -1;
    color_chart_points_selected.clear();
    free_color_points_selected.clear();
    preview_area->update();
}

bool MainWindow::view_fits_preview() const
{
    // Asks for the absence of the other three instead of the Preview's own state, so that no tab
    // checked at all also counts as Preview. fit_view() falls back to the Preview in the same way.
    return !bt_image_before->isChecked() && !bt_image_after->isChecked() && !bt_image_lut->isChecked();
}

void MainWindow::fit_view()
{
    QSize size(image_preview.width(), image_preview.height());
    if (bt_image_before->isChecked())
        size = QSize(image_before.width(), image_before.height());
    else if (bt_image_after->isChecked())
        size = QSize(image_after_in_use->width(), image_after_in_use->height());
    else if (bt_image_lut->isChecked())
        size = QSize(lut_cube_image.width(), lut_cube_image.height());
    // An empty image has no aspect ratio to fit.
    if (size.width() > 0 && size.height() > 0) {
        // One scene unit is one image pixel: a picture of 6000 x 4000 gets the scene rectangle (0,
        // 0, 6000, 4000), and mapToScene() then yields pixel positions.
        const QRectF rect(0, 0, size.width(), size.height());
        lv::graphics_view* view = preview_area->view_widget->view;
        for (QGraphicsView* v : preview_area->view_widget->scene->views()) {
            // The scene can have several views, and each holds its own scene rectangle. It is set
            // before the fit, because the old picture's rectangle would otherwise still limit how
            // far the view can scroll to centre the new one.
            v->setSceneRect(rect);
            if (v == view)
                view->fit(rect);
            else
                v->fitInView(rect, Qt::KeepAspectRatio);
            v->update();
        }
    }
    // Also reached when nothing could be fitted, so an empty picture still replaces the one shown
    // before.
    view_dirty = true;
    preview_area->update();
    preview_area->view_widget->view->viewport()->update();
}

void MainWindow::preview_image_loaded(QString filename)
{
    // The area is the Preview's loader and never shows its image itself (it has no eye button): the slot takes the
    // image over, so that no second full-size copy exists.
    preview_area->display_loaded = lv::image_unified<lv::image_crossbreed>();
    // The picture is moved, which leaves nothing usable in the area's loaded_image. An empty
    // filename is kept empty to mark a picture without a file; otherwise the path is made
    // absolute, so that it does not depend on the current directory.
    images.install(image_slot::preview, std::move(preview_area->loaded_image),
                   filename.isEmpty() ? QString() : QFileInfo(filename).absoluteFilePath());
}

void MainWindow::preview_installed()
{
    // Comes before the thumbnail and the render, so both are made from a picture whose display
    // transform is in place.
    image_preview.image.create_transform(display_profile_preview);
    view_dirty = true;
    update_icc_lut();

    const QSize size = thumbnail_size(image_preview.width(), image_preview.height());
    // isEmpty() is true as soon as one side is 0, so a picture too thin to leave a pixel in the
    // thumbnail gets the blank one, as does an empty picture.
    if (size.isEmpty())
        thumbnail_preview = lv::image_unified<lv::image_crossbreed>(500, 285, true);
    else
        thumbnail_preview = image_preview.scaled_fast(size.width(), size.height()).image.to_crossbreed();
    update_image();
    // A picture without a file has an empty path here, and Qt then shows no tooltip, so the
    // previous file's name does not linger.
    bt_image_preview->setToolTip(images[image_slot::preview].file);
    bt_image_preview->update();
    // The area fits the view after the load (fit_callback), when the view shows the Preview.
}

void MainWindow::paint_view_tab(QPainter& painter, lv::button_custom* tab, lv::button_combobox* menu,
                                const lv::image_unified<lv::image_crossbreed>& thumbnail)
{
    const int w = tab->width();
    const int h = tab->height();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(QColor(83, 83, 83), 1.0);
    painter.setPen(pen);
    painter.setBrush(tab->isChecked() ? QColor(83, 83, 83) : QColor(47, 47, 47));
    painter.drawPath(card_header(w));
    painter.setBrush(QColor(68, 68, 68));
    painter.drawRect(QRect(QPoint(1, 40), QPoint(w - 2, h - 2)));

    QFont font = painter.font();
    font.setPixelSize(14);
    font.setWeight(75);
    painter.setFont(font);
    painter.setPen(QColor(228, 228, 228));
    painter.drawText(QRect(15, 10, w - 30, h - 20), Qt::AlignLeft | Qt::AlignTop, tab->text());

    // The room inside the card's frame: 2 pixels off each side, and 43 off the height for the
    // header and the lower edge. A tab of 204 x 153 leaves 200 x 110.
    const int box_w = w - 4;
    const int box_h = h - 43;
    const QImage& image = thumbnail.image;
    // A thumbnail without pixels, or a box without room, has no shape to fit.
    if (!image.isNull() && image.width() > 0 && image.height() > 0 && box_w > 0 && box_h > 0) {
        const double r = static_cast<double>(image.width()) / image.height();
        // The side that reaches its limit first sets the scale. In a box of 200 x 110, ratio 1.82,
        // a picture of 300 x 100 has ratio 3 and becomes 200 x 66; one of 500 x 285 has ratio 1.75
        // and becomes 192 x 110.
        const bool by_width = r > static_cast<double>(box_w) / box_h;
        const int tw = by_width ? box_w : static_cast<int>(box_h * r);
        const int th = by_width ? static_cast<int>(box_w / r) : box_h;
        // Centres the picture along the side with room to spare. In the 204 x 153 tab, the 200 x
        // 66 picture goes to (2, 64) and the 192 x 110 one to (8, 41), just under the header line.
        const QPoint at = tw == box_w ? QPoint(2, (h - 10) / 2 - th / 2 + 26) : QPoint(w / 2 - tw / 2 + 2, 41);
        painter.drawImage(QRect(at, QSize(tw, th)), image);
    }
    // Done at each paint so that the button follows the tab's width: 18 pixels wide in a tab of
    // 200, it stands at x = 167. The LUT tab passes null, having no menu.
    if (menu)
        menu->move(w - menu->width() - 15, 10);
}
