#pragma once

#include "lv/foundation/failure.h"

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

#include <cstdint>

class QMouseEvent;
class QPaintEvent;

namespace lv {

class graphics_view;

// The overview of an image view: a second view on the same scene that shows the whole image with the visible part
// framed, and moves the main view when clicked or dragged.
class graphics_view_navigation : public QGraphicsView
{
    Q_OBJECT
public:
    graphics_view_navigation(graphics_view* view, bool fixed_size);
    ~graphics_view_navigation() override;

    void set_style_sheet(const QString& style);
    void set_background_color(const QColor& colour);
    void update_stylesheet();
    void fit();

    // The size a navigation view without fixed size takes for a scene of w x h: 240 wide, at most 150 high.
    static QSize size_for(double w, double h);

    graphics_view* view = nullptr;
    std::uint8_t background_mode = 0;
    QImage background_texture;
    const QImage* viewport_image = nullptr;
    bool fixed_size = false;
    QString style = "border:none;";
    QColor background_color = QColor(0, 0, 0, 255);
    // What the paint throws: the view paints its background and hands it here (to the log without one).
    exception_sink paint_failed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void adjust_size();
    void paint_navigation(QPaintEvent* event);

    // Tells the destructor whether the main view still exists to be detached from.
    QPointer<graphics_view> view_guard;
    bool paint_failing_ = false;
};

} // namespace lv
