#pragma once

#include "lv/foundation/failure.h"
#include "lv/image/image_simple.h"

#include <QFileInfoList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QImage;
class QMoveEvent;

namespace lv {

class button_dark;
class view_widget;

// The toolkit's image panel: a view with the image it shows and the ways to get one there (path, open dialog, drop,
// clipboard, file-open event, folder stepping, memory). Shows the loaded image or its owner's rendering and switches
// between them with the eye button and the right mouse button.
class widget_image_area : public QWidget
{
    Q_OBJECT
public:
    widget_image_area(QWidget* parent, bool render_in_viewport, bool loaded_only, bool no_buttons);
    ~widget_image_area() override;

    // Loads a regular file, which becomes the current file (folder and file_name) whether or not it decodes, so that
    // stepping goes on from it. A file that cannot be decoded leaves the image as it was and hands the failure to
    // `report` (a missing file or one that is no regular file is ignored silently), as does a file that loads
    // damaged. True when the file was loaded.
    bool load_image(QString path);
    void load_image(const image_unified<image_freeimage>& image);
    // The same, taking the image over instead of copying it.
    void load_image(image_unified<image_freeimage>&& image);
    void load_image(const QImage& image);
    // Asks for a file with the open dialog, starting in `folder`, and loads it; true when a file was loaded. The
    // folder of a loaded file then goes to `folder_chosen`, for the owner to remember.
    bool load_image();
    // Shows the loaded image itself (show_loaded) or the owner's rendering.
    void set_image(bool show_loaded);
    // Whether the area can show its loaded image itself, so that display_loaded holds its full-size copy; an area
    // without buttons that is not loaded_only keeps none.
    bool shows_loaded_image() const;

    bool render_in_viewport = false;
    bool loaded_only = false;
    bool no_buttons = false;
    lv::view_widget* view_widget = nullptr;
    button_dark* button_paste = nullptr;
    button_dark* button_previous = nullptr;
    button_dark* button_load = nullptr;
    button_dark* button_next = nullptr;
    button_dark* button_save = nullptr;
    button_dark* button_eye = nullptr;
    image_unified<image_freeimage> loaded_image;
    image_unified<image_crossbreed> display_loaded;
    image_unified<image_crossbreed> render_view;
    image_unified<image_crossbreed> render_navigator;
    // The size of the image loaded last, kept when the owner takes loaded_image over: the modified view stands for
    // an image of this size.
    QSize loaded_size;
    QString folder;
    QString file_name;
    std::function<void()> display_callback;
    // Replaces the area's fit of the view after a load: an owner whose view also shows other images fits it only
    // when it shows the loaded one.
    std::function<void()> fit_callback;
    bool convert_on_load = true;
    // The owner's choice for profiles without a D50 illuminant.
    non_d50_options non_d50;
    std::function<void(image_unified<image_freeimage>&)> paste_callback;
    // The owner's report of load failures; without one they go to the log.
    failure_sink report;
    std::function<void(const QString&)> folder_chosen;

signals:
    void signal_image_load(QString filename);
    void signal_image_save();
    void moved();

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void paste();
    void step(bool forward);
    void show_loaded_image();
    void hand_up(const failure& failure) const;
};

// The image files of a folder (jpg, jpeg, bmp, png, tiff, tif), sorted by name (case-sensitive).
QFileInfoList image_files_in_dir(const QString& folder);

} // namespace lv
