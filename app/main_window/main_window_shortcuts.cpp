#include "main_window/main_window.h"

#include "main_window/image_file_steps.h"
#include "main_window/settings_keys.h"

#include "lv/foundation/timer.h"
#include "lv/image/image_threaded_process.h"
#include "lv/views/graphics_view.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QPixmap>
#include <QShortcut>

#include <algorithm>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

namespace {

void click(QAbstractButton* button)
{
    if (button)
        button->click();
}

} // namespace

void MainWindow::setup_shortcuts()
{
    auto add = [this](const QKeySequence& keys, bool auto_repeat, std::function<void()> command) {
        auto* shortcut = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(auto_repeat);
        connect(shortcut, &QShortcut::activated, this, std::move(command));
    };
    add(QKeySequence::Paste, true,
        [this] { load_mime(QApplication::clipboard()->mimeData(QClipboard::Clipboard), 0); });
    add(QKeySequence::Copy, true, [this] { copy_rendered_image_to_clipboard(); });
    add(QKeySequence::Open, true, [this] {
        // The area is built without its button bar; its open dialog is reached the way the Preview tab's entry does.
        if (preview_area && preview_area->button_load)
            emit preview_area->button_load->clicked(false);
        else
            click(bt_preview_load_file);
    });
    add(Qt::Key_A, true, [this] { step_image_pair(-1); });
    add(Qt::Key_D, true, [this] { step_image_pair(1); });
    // The pair steps on only when the LUT of the pair shown was written.
    add(Qt::CTRL | Qt::Key_A, true, [this] {
        if (save_lut_with_everything(true))
            step_image_pair(-1);
    });
    add(Qt::CTRL | Qt::Key_D, true, [this] {
        if (save_lut_with_everything(true))
            step_image_pair(1);
    });
    add(Qt::CTRL | Qt::Key_0, true, [this] { click(navigator ? navigator->button_fit : nullptr); });
    add(Qt::ALT | Qt::Key_0, true, [this] { click(navigator ? navigator->button_one_to_one : nullptr); });
    add(Qt::CTRL | Qt::Key_Q, true, [this] { close(); });
    add(Qt::ALT | Qt::Key_F4, true, [this] { close(); });
    add(Qt::CTRL | Qt::Key_W, true, [this] {
        // The shortcut fires only while this window is active; Qt may not have told the application yet.
        QWidget* active = QApplication::activeWindow();
        (active ? active : this)->close();
    });
    add(Qt::Key_Z, true, [this] { zoom_one_to_one_at_cursor(); });
    add(Qt::Key_Escape, true, [this] { setWindowState(windowState() & ~Qt::WindowFullScreen); });
    add(Qt::Key_1, false, [this] { click(bt_image_after); });
    add(Qt::Key_2, false, [this] { click(bt_image_before); });
    add(Qt::Key_3, false, [this] { click(bt_image_preview); });
    add(Qt::Key_4, false, [this] { click(bt_image_lut); });
    add(Qt::Key_Q, false, [this] { click(bt_eye_log_conversion); });
    add(Qt::Key_W, false, [this] { click(bt_eye_target_matching); });
    add(Qt::Key_E, false, [this] { click(bt_hatching); });
    add(Qt::Key_R, false, [this] { click(bt_rotate_chart); });
    add(Qt::ALT | Qt::Key_I, false, [this] { click(bt_icc); });
    add(Qt::Key_S, false, [this] { save_lut_with_everything(false); });
    add(QKeySequence::Save, false, [this] { save_lut_with_everything(true); });
    add(Qt::Key_Left, false, [this] { step_preview_image(-1); });
    add(Qt::Key_Right, false, [this] { step_preview_image(1); });
    add(Qt::Key_Down, false, [this] { save_lut_without_general(false); });
    add(Qt::CTRL | Qt::Key_Down, false, [this] { save_lut_without_general(true); });
    add(Qt::CTRL | Qt::Key_P, true, [this] { print_color_at_mouse_position(); });
}

lv::image_unified<lv::image_crossbreed> MainWindow::render_full_size(bool display_correction, lv::timer* timer)
{
    // A change not rendered yet (a stepped image) reaches the area's copy first.
    if (view_dirty) {
        update_image();
        view_dirty = false;
    }
    calc_lut_general(false);
    calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
    if (timer)
        timer->add_step("luts");
    // The checked tab's image, as the view shows it; the target has its size, so that every band reads inside it.
    const lv::image_unified<lv::image_freeimage>* source = checked_tab_image();
    const int w = source && source->image ? source->width() : 0;
    const int h = source && source->image ? source->height() : 0;
    preview_render_mapping mapping;
    mapping.source_rect = QRect(QPoint(0, 0), QPoint(w - 1, h - 1));
    // One named result on every way out, so that it is returned in place: a move of this image kind copies
    // every pixel.
    lv::image_unified<lv::image_crossbreed> target;
    if (w <= 0 || h <= 0)
        return target;
    target = lv::image_unified<lv::image_crossbreed>(w, h, false);
    if (target.image.isNull())
        throw std::bad_alloc();
    if (timer)
        timer->add_step("pre calc");
    render_bands(source, target, mapping, take_render_snapshot(), true, display_correction);
    return target;
}

void MainWindow::copy_rendered_image_to_clipboard()
{
    const lv::image_unified<lv::image_crossbreed> target = render_full_size(true);
    if (target.image.isNull())
        return;
    QApplication::clipboard()->setImage(target.image, QClipboard::Clipboard);
}

void MainWindow::step_image_pair(int step)
{
    // Each image steps from its own file; an image without one (pasted, from Photoshop) stays. Both move by the
    // same number of places or neither does: a neighbour that cannot be read is passed over, for both, and named
    // in one message after the step.
    struct stepping
    {
        image_slot slot;
        int number;
        QString from;
        lv::image_unified<lv::image_freeimage> decoded;
        QString path;
    };
    std::vector<stepping> moving;
    for (const auto& [slot, number] : {std::pair{image_slot::reference, 2}, std::pair{image_slot::to_match, 1}})
        if (!images[slot].file.isEmpty())
            moving.push_back({slot, number, images[slot].file, {}, {}});
    QStringList skipped;
    QStringList skipped_paths;
    bool found = false;
    // A load the user cancels ends the press: no image moves, no further neighbour is tried, nothing is said.
    bool cancelled = false;
    // One turn through the largest folder at most: after it every neighbour has been tried.
    int places = 0;
    for (const stepping& m : moving)
        places = std::max(places, image_file_count(m.from));
    for (int distance = 1; distance <= places && !found && !cancelled && !moving.empty(); ++distance) {
        found = true;
        for (stepping& m : moving) {
            m.path = neighbour_image_file(m.from, step * distance).filePath();
            QString reason;
            if (m.path.isEmpty() ||
                !decode_image_file(m.path, m.decoded, false, &images[m.slot].image.image, &reason)) {
                found = false;
                if (m.decoded.image.load_cancelled()) {
                    cancelled = true;
                    break;
                }
                // Named once, also when both images pass it.
                if (!m.path.isEmpty() && !skipped_paths.contains(m.path)) {
                    skipped_paths.append(m.path);
                    skipped.append(QDir::toNativeSeparators(m.path) + (reason.isEmpty() ? "" : ": " + reason));
                }
                break;
            }
        }
        // A decoded neighbour of a pair that does not move gives the transforms it took back to the image shown.
        if (!found)
            for (stepping& m : moving) {
                if (m.decoded.image)
                    images[m.slot].image.image.adopt_transforms(m.decoded.image);
                m.decoded = lv::image_unified<lv::image_freeimage>();
            }
    }
    if (cancelled)
        return;
    QStringList damaged;
    QStringList untagged;
    for (const stepping& m : moving) {
        if (found && !m.decoded.image.load_warning().isEmpty())
            damaged.append(QDir::toNativeSeparators(m.path) + ": " + m.decoded.image.load_warning());
        if (found && !m.decoded.tags_failure.isEmpty())
            untagged.append(QDir::toNativeSeparators(m.path) + ": " + m.decoded.tags_failure);
    }
    // The images shown are damaged whether or not a neighbour was passed over on the way to them.
    if (!damaged.isEmpty())
        report({lv::failure::level::warning, tr("Image truncated or damaged"),
                tr("These files were not read whole:") + "\n\n" + damaged.join("\n")});
    // Files now shown without the tags their load waited for: unturned, their profile not chosen by them.
    if (!untagged.isEmpty())
        report({lv::failure::level::warning, tr("Image tags not read"),
                tr("The tags of these files could not be read; their orientation and colour profile were not taken "
                   "from them:") +
                    "\n\n" + untagged.join("\n")});
    if (!skipped.isEmpty())
        report({lv::failure::level::warning, tr("Could not load image"),
                (found ? tr("These files could not be read as images and were skipped:")
                       : tr("No further image could be read; the images stay as they are:")) +
                    "\n\n" + skipped.join("\n")});
    if (!found)
        return;
    // While saved chart colours stand in for the Reference, they stay in use.
    const bool reference_follows = !rb_color_chart_after_image || rb_color_chart_after_image->isChecked();
    for (stepping& m : moving) {
        put_into_slot(m.number, std::move(m.decoded), m.path, reference_follows);
        if (lv::lineedit* field = m.number == 1 ? lineedit_before_file : lineedit_after_file)
            field->setText(m.path);
        write_setting(settings, m.number == 1 ? settings_keys::image_before : settings_keys::image_after, m.path);
    }
    calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
    view_dirty = true;
    update_icc_lut();
    if (preview_area)
        preview_area->update();
}

void MainWindow::step_preview_image(int step)
{
    // From the area's current file, which is also one that could not be read: the next press goes on from it. A
    // Preview without a file of its own (pasted, from Photoshop) has no folder place to step from. The area loads
    // the file, and the Preview slot takes it from there.
    if (!preview_area || preview_area->folder.isEmpty() || preview_area->file_name.isEmpty())
        return;
    const QString path =
        neighbour_image_file(preview_area->folder + QDir::separator() + preview_area->file_name, step).filePath();
    if (!path.isEmpty())
        preview_area->load_image(path);
}

void MainWindow::zoom_one_to_one_at_cursor()
{
    if (!preview_area)
        return;
    QGraphicsView* view = preview_area->view_widget->view;
    const QPointF scene_point = view->mapToScene(view->mapFromGlobal(QCursor::pos()));
    click(navigator ? navigator->button_one_to_one : nullptr);
    view->centerOn(scene_point);
}

void MainWindow::print_color_at_mouse_position()
{
    QPixmap pixel(1, 1);
    pixel.fill(Qt::transparent);
    render(&pixel, QPoint(0, 0), QRegion(QRect(mouse_pos, QSize(1, 1))),
           QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QRgb v = pixel.toImage().pixel(0, 0);
    std::cout << "color_at_mouse_position"
              << ": "
              << "(" << qRed(v) << "," << qGreen(v) << "," << qBlue(v) << "," << qAlpha(v) << ") "
              << " " << std::endl;
}
