#include "lv/views/widget_image_area.h"

#include "lv/foundation/process_wait.h"
#include "lv/image/freeimage_file_extensions.h"
#include "lv/shell/file_dialogs.h"
#include "lv/shell/wait_cursor.h"
#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/layout.h"
#include "lv/widgets/property.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QImage>
#include <QMimeData>
#include <QMoveEvent>
#include <QStandardPaths>
#include <QUrl>

#include <iostream>
#include <utility>

namespace lv {

namespace {

button_dark* make_button(const QString& icon, const QString& tool_tip)
{
    auto* button = new button_dark;
    button->set_icon(icon, -1, -1, pixel_argb(0xFFF0F0F0), pixel_argb(0xFF818885));
    button->setFixedSize(23, 22);
    button->setToolTip(tool_tip);
    return button;
}

// The full-size copy the area shows of a loaded image, with its metadata.
image_unified<image_crossbreed> display_copy(const image_unified<image_freeimage>& image)
{
    image_unified<image_crossbreed> shown = image.image.to_crossbreed();
    shown.exif = image.exif;
    shown.is_jpeg = image.is_jpeg;
    shown.is_tiff = image.is_tiff;
    shown.is_raw = image.is_raw;
    return shown;
}

} // namespace

QFileInfoList image_files_in_dir(const QString& folder)
{
    QDir dir(folder);
    dir.setFilter(QDir::Files | QDir::NoSymLinks);
    dir.setSorting(QDir::Name);
    dir.setNameFilters({"*.jpg", "*.jpeg", "*.bmp", "*.png", "*.tiff", "*.tif"});
    return dir.entryInfoList();
}

widget_image_area::widget_image_area(QWidget* parent, bool render_in_viewport_, bool loaded_only_, bool no_buttons_)
    : QWidget(parent), render_in_viewport(render_in_viewport_), loaded_only(loaded_only_), no_buttons(no_buttons_)
{
    auto* grid = new qt::layout(this, 1, false);
    view_widget = new lv::view_widget(this, !no_buttons);
    view_widget->setStyleSheet("background-color:rgb(0,0,0);border-style:none;");
    grid->add(view_widget, qt::property::background_disable);

    // Until the owner gives the folder it remembers.
    folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    setAcceptDrops(true);

    button_eye = new button_dark;
    button_eye->setCheckable(true);
    button_eye->momentary_check = true;
    if (!no_buttons) {
        button_eye->set_icon(":/images/icon_eye_active.png", -1, -1, pixel_argb(0xFFF0F0F0), pixel_argb(0xFF818885));
        button_eye->set_multicolor_checked_icon(":/images/icon_eye_inactive.png", -1, -1, pixel_argb(0xFFF0F0F0),
                                                pixel_argb(0xFF818885));
    }
    button_eye->set_style(false, false, false, false);
    button_eye->setFixedSize(23, 22);
    button_eye->setToolTip(tr("Toggles the display between original and modified image.\nLeft mouse button just shows "
                              "while holding it and right mouse button toggles view."));
    if (no_buttons)
        return;

    view_widget->view->right_button_callback = [this](bool pressed) { button_eye->setChecked(pressed); };

    button_paste = make_button(":/images/icon_paste.png", tr("Tries to read an image from the clipboard."));
    button_previous = make_button(":/images/icon_arrow_left.png",
                                  tr("Loads the previous image in the folder of the currently loaded image."));
    button_load = make_button(":/images/icon_load.png", tr("Opens a file load dialog."));
    button_next = make_button(":/images/icon_arrow_right.png",
                              tr("Loads the next image in the folder of the currently loaded image."));
    view_widget->add_button(button_paste, lv::view_widget::slot_left);
    view_widget->add_button(button_previous, lv::view_widget::slot_center);
    view_widget->add_button(button_load, lv::view_widget::slot_center);
    view_widget->add_button(button_next, lv::view_widget::slot_center);
    connect(button_paste, &QPushButton::clicked, this, [this] { paste(); });
    connect(button_previous, &QPushButton::clicked, this, [this] { step(false); });
    connect(button_next, &QPushButton::clicked, this, [this] { step(true); });
    connect(button_load, &QPushButton::clicked, this, [this] { load_image(); });
    if (loaded_only) {
        // Never placed: it only carries the right-button state.
        button_eye->setParent(this);
        button_eye->hide();
        return;
    }
    button_save = make_button(":/images/icon_save.png", tr("Opens a save file dialog to save the image."));
    view_widget->add_button(button_save, lv::view_widget::slot_center);
    view_widget->add_button(button_eye, lv::view_widget::slot_right);
    connect(button_save, &QPushButton::clicked, this, [this] { emit signal_image_save(); });
    connect(button_eye, &QPushButton::toggled, this, [this](bool checked) { set_image(checked); });
}

widget_image_area::~widget_image_area()
{
    // The view widget (a child) outlives this object's images; leave its item on the view widget's own image.
    view_widget->set_image(view_widget->image_storage, false);
    // The eye button is parentless unless the bar holds it.
    if (button_eye && !button_eye->parent())
        delete button_eye;
}

bool widget_image_area::load_image(QString path)
{
    // Only a regular file is opened: a pipe or a device would block the window on its first read.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // Current before it is decoded: the next step goes on from a file that cannot be read instead of meeting it again.
    const QFileInfo info(path);
    const QString folder_before = folder, file_name_before = file_name;
    folder = info.absolutePath();
    file_name = info.fileName();
    // The owner's first render of the new image (through signal_image_load) is part of the wait.
    wait_cursor busy;
    // Decode into a temporary: a file that cannot be read must not cost the user the image already shown.
    image_unified<image_freeimage> decoded;
    decoded.non_d50 = non_d50;
    decoded.keep_32_bits = convert_on_load;
    decoded.load(path, false, false, true);
    if (!decoded.image || decoded.width() <= 0 || decoded.height() <= 0) {
        busy.release();
        // The user ended the load: the area stays as it was, its place in the folder too, and nothing is said.
        if (decoded.image.load_cancelled()) {
            folder = folder_before;
            file_name = file_name_before;
            return false;
        }
        QString text = tr("The file \"%1\" could not be read as an image.").arg(QDir::toNativeSeparators(path));
        if (!decoded.image.load_error().isEmpty())
            text += "\n\n" + decoded.image.load_error();
        hand_up({failure::level::warning, tr("Could not load image"), text});
        return false;
    }
    if (convert_on_load)
        decoded.image.convert_to_32_bits();
    // An area that never shows its loaded image (no eye button, not loaded-only) needs no full-size copy of it.
    image_unified<image_crossbreed> shown;
    if (shows_loaded_image())
        shown = display_copy(decoded);

    const QString damage = decoded.image.load_warning();
    const QString tags_failure = decoded.tags_failure;
    loaded_size = QSize(decoded.width(), decoded.height());
    loaded_image = std::move(decoded);
    display_loaded = std::move(shown);
    emit signal_image_load(path);
    show_loaded_image();
    if (!damage.isEmpty() || !tags_failure.isEmpty())
        busy.release();
    // A truncated or damaged file shows what could be read; the user learns that the rest is not from the file.
    if (!damage.isEmpty())
        hand_up({failure::level::warning, tr("Image truncated or damaged"),
                 tr("The file \"%1\" was not read whole.").arg(QDir::toNativeSeparators(path)) + "\n\n" + damage});
    // Without the tags the load waited for, the picture is shown as stored and in the profile its pixels give.
    if (!tags_failure.isEmpty())
        hand_up({failure::level::warning, tr("Image tags not read"),
                 tr("The tags of \"%1\" could not be read: %2. Its orientation and colour profile were not taken from "
                    "them.")
                     .arg(QDir::toNativeSeparators(path), tags_failure)});
    return true;
}

void widget_image_area::load_image(const image_unified<image_freeimage>& image)
{
    load_image(image_unified<image_freeimage>(image));
}

void widget_image_area::load_image(image_unified<image_freeimage>&& image_taken)
{
    file_name.clear();
    loaded_image = std::move(image_taken);
    const image_unified<image_freeimage>& image = loaded_image;
    loaded_size = QSize(image.width(), image.height());
    display_loaded = shows_loaded_image() ? display_copy(image) : image_unified<image_crossbreed>();
    emit signal_image_load(QString());
    show_loaded_image();
}

void widget_image_area::load_image(const QImage& image)
{
    file_name.clear();
    display_loaded = image_unified<image_crossbreed>(image.convertToFormat(QImage::Format_ARGB32));
    loaded_image = to_image_unified_freeimage(display_loaded);
    loaded_size = QSize(loaded_image.width(), loaded_image.height());
    emit signal_image_load(QString());
    show_loaded_image();
}

void widget_image_area::hand_up(const failure& failure) const
{
    if (report)
        report(failure);
    else
        std::cerr << failure.title.toStdString() << ": " << failure.text.toStdString() << std::endl;
}

void widget_image_area::show_loaded_image()
{
    set_image(button_eye->isChecked());
    if (fit_callback)
        fit_callback();
    else
        view_widget->fit_image(true);
}

bool widget_image_area::load_image()
{
    const QString filter =
        tr("All Supported Image Files") + QString(" (%1)").arg(freeimage_file_extensions::filter_normal().join(" "));
    const QString file = get_open_file_name(this, tr("Please select a file to open"), folder, filter);
    // The remembered folder changes only with a successful load.
    if (file.isEmpty() || !load_image(file))
        return false;
    if (folder_chosen)
        folder_chosen(folder);
    return true;
}

bool widget_image_area::shows_loaded_image() const
{
    // Without buttons there is no eye to show it: such an area shows only its owner's rendering.
    return loaded_only || !no_buttons;
}

void widget_image_area::set_image(bool show_loaded)
{
    if (loaded_only || show_loaded) {
        if (display_callback)
            display_callback();
        else if (loaded_image.image)
            view_widget->set_image(&display_loaded.image, false);
        update();
        return;
    }
    if (render_view.image.isNull()) {
        update();
        return;
    }
    if (display_callback)
        display_callback();
    if (render_in_viewport) {
        // The viewport image shows the content: the scene only needs the image's size, not its pixels.
        view_widget->set_extent(loaded_size);
    } else {
        view_widget->set_image(&render_view.image, false);
    }
    update();
}

void widget_image_area::step(bool forward)
{
    // Without a current file there is nothing to step from (and an empty folder would list the working folder).
    if (folder.isEmpty() || file_name.isEmpty())
        return;
    QStringList list;
    for (const QFileInfo& info : image_files_in_dir(folder))
        list.append(info.filePath());
    if (list.isEmpty())
        return;
    const int i = list.indexOf(folder + "/" + file_name);
    QString path;
    if (forward) {
        path = i == list.size() - 1 ? list.first() : list[i + 1];
    } else {
        if (i == -1)
            return;
        path = i == 0 ? list.last() : list[i - 1];
    }
    load_image(path);
}

void widget_image_area::paste()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime)
        return;
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile())
            load_image(urls.first().toLocalFile());
        return;
    }
    if (mime->hasImage()) {
        const QImage pasted = qvariant_cast<QImage>(mime->imageData());
        if (pasted.isNull())
            return;
        const image_unified<image_crossbreed> argb(pasted.convertToFormat(QImage::Format_ARGB32));
        image_unified<image_freeimage> image = to_image_unified_freeimage(argb);
        if (paste_callback)
            paste_callback(image);
        load_image(image);
    }
}

bool widget_image_area::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(event)->file();
        if (!QFileInfo(path).isDir())
            load_image(path);
        return true;
    }
    return QWidget::event(event);
}

void widget_image_area::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    emit moved();
}

void widget_image_area::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void widget_image_area::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty())
        return;
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    if (QDir(path).exists())
        return;
    // Inside another load's wait this one would be refused: it comes after.
    if (process_wait::open()) {
        process_wait::after_waits(this, [this, path] { load_image(path); });
        return;
    }
    load_image(path);
}

} // namespace lv
