/*
 * Renders the image of the checked tab through the LUTs into two images of screen size, one for
 * the main view and one for the navigator. update_image leads: it picks the source, keeps the zoom
 * when the image size changes, refreshes the tables, takes one snapshot of the switches and passes
 * each target to render_bands, which has calc_image fill it band by band. Paints and view changes
 * get there through render_guarded, when the view has moved or is marked dirty. The source is read
 * in place and the tables by pointer, so neither may change while bands are running.
 */
#include "main_window/main_window.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/parallel_bands.h"
#include "lv/foundation/timer.h"
#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark_flat.h"

#include <QGraphicsScene>
#include <QScrollBar>

#include <FreeImage.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

namespace {

// A button that does not exist counts as not checked, so callers need no test of their own.
bool checked(const QAbstractButton* button)
{
    return button && button->isChecked();
}

// A writable 32-bit view of a crossbreed image; detaches shared pixel data first.
lv::image_access_argb32 writable_view(lv::image_unified<lv::image_crossbreed>& image)
{
    // An image that is null or of another format gives a view without data, which callers test
    // for. The last member of the view is the row padding in pixels: 416 bytes per line at a width
    // of 100 give 104 - 100 = 4.
    QImage& q = image.image;
    if (q.isNull() || q.format() != QImage::Format_ARGB32)
        return {};
    return {reinterpret_cast<lv::pixel_argb*>(q.bits()), q.width(), q.height(),
            static_cast<int>(q.bytesPerLine() / 4) - q.width()};
}

// A 32-bit view for reading a crossbreed image; its pixel data stays shared.
lv::image_access_argb32 read_view(const lv::image_unified<lv::image_crossbreed>& image)
{
    // constBits does not detach, so the view points into pixels that other copies may share.
    // Whoever writes through it, as calc_image does, needs the image detached beforehand.
    const QImage& q = image.image;
    if (q.isNull() || q.format() != QImage::Format_ARGB32)
        return {};
    return {reinterpret_cast<lv::pixel_argb*>(const_cast<uchar*>(q.constBits())), q.width(), q.height(),
            static_cast<int>(q.bytesPerLine() / 4) - q.width()};
}

// The alpha byte is 255, so the result is opaque black and not transparent.
void fill_black(lv::image_unified<lv::image_crossbreed>& image)
{
    if (!image.image.isNull())
        image.image.fill(0xFF000000u);
}

// target becomes opaque black at the given size.
void black_of_size(lv::image_unified<lv::image_crossbreed>& target, QSize size)
{
    // New pixels are allocated only when the size differs; otherwise the present ones are
    // overwritten.
    if (target.width() != size.width() || target.height() != size.height())
        target = lv::image_unified<lv::image_crossbreed>(size.width(), size.height(), true);
    else
        fill_black(target);
}

// The visible scene area of a view, and the mapping of its viewport pixels to the scene.
QRectF visible_area(const QGraphicsView& view, QSize size)
{
    // At a zoom of 2 and scrolled to scene x 100, a width of 800 pixels covers the scene from x
    // 100 to x 500.
    const QPointF p0 = view.mapToScene(QPoint(0, 0));
    const QPointF p1 = view.mapToScene(QPoint(size.width(), size.height()));
    // The two corners; a rectangle of corner p0 and "corner" p1 - p0 would cut the area short once scrolled.
    return QRectF(p0, p1);
}

} // namespace

// Copies row by row, because source and target may pad their rows differently. An empty view gives
// an empty image and is no error; a failed allocation throws.
lv::image_unified<lv::image_freeimage> image_access_to_freeimage(lv::image_access_argb32 view)
{
    if (view.width <= 0 || view.height <= 0 || !view.data)
        return {};
    lv::image_unified<lv::image_freeimage> image(view.width, view.height, false);
    // The pixel block may not be had (a large image, a full address space): no rows to copy into.
    if (!image.image || image.bytes_per_pixel() != 4)
        throw std::bad_alloc();
    for (int y = 0; y < view.height; ++y)
        std::memcpy(image.image.data_row(y), view.row(y), std::size_t(view.width) * 4);
    return image;
}

// The counterpart for a QImage. When its pixels cannot be allocated, the target view has no data,
// the loop does not run and an image without pixels is returned instead of an exception.
lv::image_unified<lv::image_crossbreed> image_access_to_qimage(lv::image_access_argb32 view)
{
    if (view.width <= 0 || view.height <= 0 || !view.data)
        return {};
    lv::image_unified<lv::image_crossbreed> image(view.width, view.height, false);
    const lv::image_access_argb32 target = writable_view(image);
    for (int y = 0; y < view.height && target.data; ++y)
        std::memcpy(target.row(y), view.row(y), std::size_t(view.width) * 4);
    return image;
}

// Reads the widgets once per render. The bands then work on plain values, need not touch a widget
// from another thread and all see the same state.
preview_render_switches MainWindow::take_render_snapshot() const
{
    preview_render_switches s;
    // With the Reference tab checked, log conversion and matching are switched off; harmonizing,
    // hatching and display correction still follow their buttons.
    const bool reference = checked(bt_image_after);
    s.log_conversion = checked(bt_eye_log_conversion) && !reference;
    s.match = checked(bt_eye_target_matching) && !reference;
    s.harmonize = checked(cb_harmonize_saturation);
    s.hatching = checked(bt_hatching);
    s.display_correction = checked(bt_icc);
    // Without the fader the full strength of 100 applies.
    s.strength_d =
        strength_weight(slider_lut_before_after_strength ? slider_lut_before_after_strength->get_value() : 100.0f);
    return s;
}

// Fills the rows of target_rect, from its top to its bottom, with the rendered source. Left and
// right are not passed on. With copy_only the target becomes a plain copy of the source, and the
// rectangle, mapping and switches play no part.
void MainWindow::calc_image(lv::image_access_argb32 source, lv::image_unified<lv::image_crossbreed>& target,
                            QRect target_rect, const preview_render_mapping& mapping,
                            const preview_render_switches& switches, bool no_hatching, bool copy_only,
                            bool display_correction)
{
    if (copy_only) {
        target = image_access_to_qimage(source);
        return;
    }
    // A QRect of height 0 has its bottom one above its top, for example 0 and -1, and so ends
    // here.
    if (!std::isfinite(mapping.scale) || target_rect.top() > target_rect.bottom())
        return;
    // The view treats each pixel as four bytes, which would misread an image of another depth. The
    // true depth can be looked up only when the source is the image held in view_source, hence the
    // comparison of the pointers.
    if (source.data && view_source.image && view_source.image->image &&
        source.data == reinterpret_cast<lv::pixel_argb*>(view_source.image->image.data_ptr()) &&
        view_source.image->bytes_per_pixel() != 4)
        throw lv::exception("anything besides BPP 4 is currently not supported");

    preview_render_switches band_switches = switches;
    // The parameters can only switch an effect off, never on: hatching needs the button checked
    // and no_hatching false.
    band_switches.hatching = switches.hatching && !no_hatching;
    band_switches.display_correction = switches.display_correction && display_correction;
    // The tables are pointers to members, not copies. update_image brings the LUTs up to date
    // before it starts the bands.
    preview_render_tables tables;
    tables.general = &lut_general;
    tables.curves[0] = grey_curve_0.data();
    tables.curves[1] = grey_curve_1.data();
    tables.curves[2] = grey_curve_2.data();
    tables.saturation_blend = &lut_saturation_blend;
    tables.before_after = &lut_before_after;
    // An empty display table is passed as null, so the renderer need not look into it.
    tables.display = all_colors.empty() ? nullptr : &all_colors;
    // Row access only: the bands of one target never share a row, so they may write side by side.
    const lv::image_access_argb32 out = read_view(target);
    render_preview_rows(source, out, target_rect.top(), target_rect.bottom(), mapping, band_switches, tables);
}

void MainWindow::render_bands(const lv::image_unified<lv::image_freeimage>* from,
                              lv::image_unified<lv::image_crossbreed>& target, const preview_render_mapping& mapping,
                              const preview_render_switches& switches, bool no_hatching, bool display_correction)
{
    // Detached here, on the GUI thread, so that the bands write into pixels of this image alone.
    if (!writable_view(target).data)
        return;
    // A view transform of scale 0, or a source calc_image would refuse: black instead of stale pixels.
    if (!std::isfinite(mapping.scale) || !from || !from->image || from->bytes_per_pixel() != 4) {
        // update_image computes the scale as 1 / m11, so a transform with m11 of 0 gives infinity
        // and ends in this branch.
        fill_black(target);
        return;
    }
    const lv::image_access_argb32 source = from->image.to_image_access_argb32();
    // The bands hold mapping and switches by reference, so they have to finish before this method
    // returns. The source view is small and is copied.
    lv::image_threaded_process<lv::image_crossbreed, 0>(
        target, QRect(0, 0, target.width(), target.height()),
        [this, source, &mapping, &switches, no_hatching,
         display_correction](lv::image_unified<lv::image_crossbreed>& image, QRect band) {
            calc_image(source, image, band, mapping, switches, no_hatching, false, display_correction);
        },
        false);
}

// Gives a pointer to the member itself, not a copy, or null when no tab matches. A preview that
// has no pixels or is not 32 bits deep is passed over and the next buttons are tested. The other
// images are returned untested, so callers check for pixels.
const lv::image_unified<lv::image_freeimage>* MainWindow::checked_tab_image() const
{
    if (checked(bt_image_preview) && image_preview.image && image_preview.bytes_per_pixel() == 4)
        return &image_preview;
    if (checked(bt_image_before))
        return &image_before;
    if (checked(bt_image_after))
        return image_after_in_use;
    if (checked(bt_image_lut))
        return &lut_cube_image;
    return nullptr;
}

void MainWindow::update_image()
{
    // A repaint that update_image causes must not start it again halfway.
    if (updating_image || !preview_area || !navigator)
        return;
    // The destructor clears the flag on each way out, the early returns and exceptions included. A
    // flag left set after one failed allocation would block all later renders.
    struct running_guard
    {
        bool& flag;
        explicit running_guard(bool& f) : flag(f) { flag = true; }
        ~running_guard() { flag = false; }
    } guard(updating_image);

    // Has to come before the tab is looked up, since checked_tab_image passes over a preview of
    // another depth.
    if (image_preview.image && image_preview.bytes_per_pixel() != 4)
        image_preview.image.convert_to_32_bits();
    const lv::image_unified<lv::image_freeimage>* source = checked_tab_image();
    const lv::image_access_argb32 view_of_source = source && source->image && source->bytes_per_pixel() == 4
                                                       ? source->image.to_image_access_argb32()
                                                       : lv::image_access_argb32{};

    lv::view_widget* widget = preview_area->view_widget;
    lv::graphics_view* view = widget->view;
    lv::graphics_view_navigation* navigation_view = navigator->navigation_view;
    auto show_nothing = [&] {
        // Nothing to show: black everywhere, and nothing stale left to copy, save or count.
        black_of_size(preview_area->render_view, widget->size());
        black_of_size(preview_area->render_navigator, navigation_view->size());
        // The size in the key drops to 0 as well, so the next image counts as one of a new size
        // and is fitted instead of inheriting a place.
        view_source = {};
        result_histogram.fill(0.0f);
        widget->update();
        view->viewport()->update();
        navigation_view->viewport()->update();
        update();
    };
    if (view_of_source.width <= 0 || view_of_source.height <= 0) {
        show_nothing();
        return;
    }

    const int w = view_of_source.width;
    const int h = view_of_source.height;
    const QRectF scene_rect(0, 0, w, h);
    for (QGraphicsView* v : widget->scene->views())
        if (v->sceneRect() != scene_rect)
            v->setSceneRect(scene_rect);
    // No zoom has been set yet: start from 1 and let the navigator's button fit the image. Should
    // the click lead back into update_image, the running flag stops it.
    if (widget->get_zoom_level() <= 0.0f) {
        widget->set_zoom_level(1.0f);
        navigator->button_fit->click();
        widget->update();
    }

    // The view reads the tab's image in place: no copy can go stale or be loaded into by another road. The key
    // of the last render tells a new image (its generation changes with every new bitmap) from a repaint.
    const int old_w = view_source.width;
    // The old size must be read before view_source is overwritten below, because the zoom
    // correction needs both sizes.
    const int old_h = view_source.height;
    const bool size_changed = old_w != w || old_h != h;
    const float zoom = widget->get_zoom_level();
    // The middle of the part not covered by scroll bars: a width of 809 with the vertical bar
    // visible gives (809 - 9) / 2 = 400. Its scene position is taken before the zoom changes.
    const int centre_x = (view->width() - (view->verticalScrollBar()->isVisible() ? 9 : 0)) / 2;
    const int centre_y = (view->height() - (view->horizontalScrollBar()->isVisible() ? 9 : 0)) / 2;
    const QPointF centre = view->mapToScene(QPoint(centre_x, centre_y));
    view_source = {source, source->image.generation(), w, h};
    if (size_changed) {
        for (QGraphicsView* v : widget->scene->views()) {
            v->update();
            if (v != view)
                v->fitInView(scene_rect, Qt::KeepAspectRatio);
        }
        // An empty view before this image has no place to keep, and a view the user has not zoomed stays fitted.
        if (old_w > 0 && old_h > 0 && !view->fitted()) {
            // Keeps the picture as large on screen and the same part in the middle. From 4000 x
            // 3000 at zoom 0.5 to 2000 x 1500 the zoom becomes 0.5 * 7000 / 3500 = 1, and a centre
            // of (1000, 600) moves to (500, 300).
            widget->set_zoom_level(zoom * static_cast<float>(old_w + old_h) / static_cast<float>(w + h));
            view->centerOn(centre.x() * w / old_w, centre.y() * h / old_h);
        } else {
            view->fit(scene_rect);
        }
    }

    lv::timer timer("update_image", true, std::uint64_t(w) * std::uint64_t(h) * 4u);
    if (rect_before_after.width() == 0.0 && rect_before_after.height() == 0.0)
        rect_before_after = QRectF(0, 0, 1, 1);
    timer.add_step("init");
    calc_lut_general(false);
    timer.add_step("calc_lut_general");
    calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
    timer.add_step("calc_before_after_lut");

    const preview_render_switches switches = take_render_snapshot();
    if (thumbnail_lut.width() != thumbnail_lut_source.width() ||
        thumbnail_lut.height() != thumbnail_lut_source.height())
        thumbnail_lut.image = lv::image_crossbreed(thumbnail_lut_source.image);
    // copy_only is on, so the thumbnail is copied unchanged; the mapping and switches are there
    // only to fill the parameters.
    calc_image(read_view(thumbnail_lut_source), thumbnail_lut,
               QRect(0, 0, thumbnail_lut.width(), thumbnail_lut.height()), preview_render_mapping(), switches, true,
               true, true);
    timer.add_step("button lut preview");

    // The histogram gets the same snapshot as the picture, so both describe one state of the
    // switches.
    refresh_resulting_histogram(switches);
    timer.add_step("refresh_resulting_histogram", std::uint64_t(w) * std::uint64_t(h) * 4u);

    // Renders into one target of screen size, which is allocated again only when the view's size
    // has changed. A null image for a size that is not empty means the memory could not be had.
    auto render_into = [&](lv::image_unified<lv::image_crossbreed>& target, QGraphicsView& on, QSize size) {
        if (target.width() != size.width() || target.height() != size.height()) {
            target = lv::image_unified<lv::image_crossbreed>(size.width(), size.height(), false);
            if (target.image.isNull() && !size.isEmpty())
                throw std::bad_alloc();
        }
        const QRectF visible = visible_area(on, size);
        preview_render_mapping mapping;
        // toAlignedRect rounds outwards, so pixels cut by the edge are included: 10.4 to 20.2
        // becomes 10 to 21. The intersection then removes what lies beside the image.
        mapping.source_rect = visible.toAlignedRect().intersected(QRect(0, 0, w, h));
        // Image pixels per screen pixel, the inverse of the zoom: 0.5 at a zoom of 2, and 4 at a
        // zoom of 0.25. The horizontal factor serves both directions.
        mapping.scale = static_cast<float>(1.0 / on.transform().m11());
        mapping.offset_x = static_cast<float>(visible.x());
        mapping.offset_y = static_cast<float>(visible.y());
        render_bands(source, target, mapping, switches, false, true);
    };
    render_into(preview_area->render_view, *view, widget->size());
    timer.add_step("A");
    timer.add_step("image_displayed", std::uint64_t(widget->width()) * std::uint64_t(widget->height()) * 8u);
    render_into(preview_area->render_navigator, *navigation_view, navigation_view->size());
    timer.add_step("B");
    timer.add_step("image_displayed_navigator");

    view->viewport()->update();
    navigation_view->viewport()->update();
    update();
}

// Compares the whole viewport transform, scrolling included. The first call has nothing to compare
// with, so it stores the transform and renders only when the view is marked dirty.
void MainWindow::render_trigger_paint()
{
    const QTransform current = preview_area->view_widget->view->viewportTransform();
    if (!last_view_transform_set) {
        last_view_transform = current;
        last_view_transform_set = true;
    }
    if (view_dirty || current != last_view_transform) {
        render_guarded();
        // Cleared after a failed render too, so that an error does not come back with each paint.
        view_dirty = false;
    }
    // This is the transform from before the render. If update_image refits the view, the next
    // paint sees a difference and renders once more.
    last_view_transform = current;
}

// Compares the visible scene area rounded to whole pixels, which also changes when the widget is
// resized. A move so small that it rounds to the same rectangle does not render.
void MainWindow::render_trigger_view_change()
{
    const QRect area = visible_area(*preview_area->view_widget->view, preview_area->view_widget->size()).toRect();
    if (area != old_visible_area || view_dirty) {
        render_guarded();
        view_dirty = false;
    }
    old_visible_area = area;
}

void MainWindow::render_guarded()
{
    // Called from paints: nothing may escape, and the message waits until the paint is over.
    try {
        update_image();
    } catch (...) {
        // The pointer keeps the thrown object alive after this handler has ended, so the message
        // can be made later.
        report_later(std::current_exception());
    }
}
