// Draws the toolkit's widget graphics (":/gui/..." and the view icons under ":/images/") into resources/.
// Run through scripts/draw-gui-images.sh; the output is deterministic, so the PNGs are committed.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString root;

const QColor frame_grey(99, 99, 99);
const QColor text_grey(198, 213, 210);

// Paints one image of width x height logical pixels at the given scale.
QImage paint(int width, int height, int scale, const std::function<void(QPainter&)>& draw)
{
    QImage image(width * scale, height * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter);
    painter.end();
    return image;
}

void save(const QString& relative, const QImage& image)
{
    const QString path = root + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG", 0))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Writes name.png and, for small interface images, name@2x.png.
void save_1x_2x(const QString& relative_png, int width, int height, const std::function<void(QPainter&)>& draw)
{
    save(relative_png, paint(width, height, 1, draw));
    QString two = relative_png;
    two.replace(".png", "@2x.png");
    save(two, paint(width, height, 2, draw));
}

// A 9 x 9 border image drawn pixel by pixel (used with a 3-pixel stretched border).
QImage border_image(const std::function<QColor(int x, int y)>& pixel)
{
    QImage image(9, 9, QImage::Format_ARGB32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            image.setPixelColor(x, y, pixel(x, y));
    return image;
}

QColor grey(int v, int a = 255)
{
    return QColor(v, v, v, a);
}

void draw_buttons()
{
    const QImage blank = border_image([](int, int) { return QColor(0, 0, 0, 0); });
    save("gui/button/blank_normal.png", blank);
    save("gui/button/blank_pressed.png", blank);
    save("gui/button/header_normal.png", border_image([](int x, int y) {
             if (x == 0 || y == 0 || x == 8 || y == 8)
                 return grey(20);
             if (y == 1)
                 return QColor(93, 95, 94);
             if (x == 1)
                 return QColor(70, 72, 71);
             return QColor(48, 50, 49);
         }));
    save("gui/button/header_pressed.png", border_image([](int x, int y) {
             const bool corner = (x == 0 || x == 8) && (y == 0 || y == 8);
             if (corner)
                 return grey(20, 120);
             if (x == 0 || y == 0 || x == 8 || y == 8)
                 return grey(12);
             if (y == 1)
                 return grey(20);
             return grey(26);
         }));
}

void draw_panels()
{
    auto panel = [](bool topless) {
        return border_image([topless](int x, int y) {
            if (y == 8)
                return grey(0);
            if (x == 8 || y == 7)
                return grey(33);
            if (!topless && y == 0)
                return grey(80);
            if (!topless && y == 1)
                return grey(66);
            if (x == 0)
                return grey(72);
            if (x == 1 || (!topless && y == 2))
                return grey(59);
            return grey(47);
        });
    };
    save("gui/panel/border.png", panel(false));
    save("gui/panel/border_topless.png", panel(true));
}

void check_mark(QPainter& p, const QRectF& box, const QColor& colour, qreal width)
{
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
    path.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.26);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void draw_checkboxes()
{
    auto box = [](bool checked, bool disabled) {
        return [checked, disabled](QPainter& p) {
            p.setOpacity(disabled ? 0.5 : 1.0);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(frame_grey, 1));
            p.setBrush(grey(21));
            p.drawRect(QRectF(0.5, 0.5, 15, 15).adjusted(0, 0, 0, 0));
            p.setRenderHint(QPainter::Antialiasing, true);
            if (checked)
                check_mark(p, QRectF(2, 2, 12, 12), QColor(185, 198, 193), 2.0);
        };
    };
    save_1x_2x("gui/checkbox/unchecked.png", 16, 16, box(false, false));
    save_1x_2x("gui/checkbox/checked.png", 16, 16, box(true, false));
    save_1x_2x("gui/checkbox/disabled_unchecked.png", 16, 16, box(false, true));
    save_1x_2x("gui/checkbox/disabled_checked.png", 16, 16, box(true, true));
    // Drawn at full brightness; the flat check box dims copies of it.
    save("gui/checkbox/icon_check.png",
         paint(22, 22, 1, [](QPainter& p) { check_mark(p, QRectF(2, 2, 18, 18), QColor(228, 228, 228), 3.0); }));

    auto arrow = [](bool up) {
        return [up](QPainter& p) {
            QPainterPath path;
            if (up) {
                path.moveTo(2.5, 9.5);
                path.lineTo(7, 5);
                path.lineTo(11.5, 9.5);
            } else {
                path.moveTo(2.5, 5);
                path.lineTo(7, 9.5);
                path.lineTo(11.5, 5);
            }
            p.setPen(QPen(QColor(150, 150, 150), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
        };
    };
    save_1x_2x("gui/checkbox/icon_arrow_down_2.png", 14, 14, arrow(false));
    save_1x_2x("gui/checkbox/icon_arrow_up_2.png", 14, 14, arrow(true));

    auto fold = [](bool open) {
        return [open](QPainter& p) {
            QPolygonF triangle;
            if (open)
                triangle << QPointF(2, 4.5) << QPointF(12, 4.5) << QPointF(7, 10.5);
            else
                triangle << QPointF(4.5, 2) << QPointF(10.5, 7) << QPointF(4.5, 12);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(150, 150, 150));
            p.drawPolygon(triangle);
        };
    };
    save_1x_2x("gui/fold_closed.png", 14, 14, fold(false));
    save_1x_2x("gui/fold_open.png", 14, 14, fold(true));
}

void draw_radios()
{
    auto radio = [](bool checked, bool disabled) {
        return [checked, disabled](QPainter& p) {
            const QColor ring = disabled ? QColor(116, 118, 117) : QColor(98, 102, 100);
            p.setPen(QPen(ring, 1.2));
            p.setBrush(disabled ? grey(79) : grey(0));
            p.drawEllipse(QRectF(0.75, 0.75, 11.5, 11.5));
            if (checked) {
                p.setPen(Qt::NoPen);
                p.setBrush(ring);
                p.drawEllipse(QRectF(3.75, 3.75, 5.5, 5.5));
            }
        };
    };
    save_1x_2x("gui/radio/unchecked.png", 13, 13, radio(false, false));
    save_1x_2x("gui/radio/checked.png", 13, 13, radio(true, false));
    save_1x_2x("gui/radio/disabled_unchecked.png", 13, 13, radio(false, true));
    save_1x_2x("gui/radio/disabled_checked.png", 13, 13, radio(true, true));
    save_1x_2x("gui/combobox/arrow.png", 24, 24, [](QPainter& p) {
        QPolygonF triangle;
        triangle << QPointF(8, 10) << QPointF(16, 10) << QPointF(12, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(160, 168, 165));
        p.drawPolygon(triangle);
    });
}

void knob(QPainter& p, const QRectF& r, qreal light)
{
    QRadialGradient gradient(r.center() - QPointF(r.width() * 0.15, r.height() * 0.2), r.width() * 0.7);
    gradient.setColorAt(0, grey(static_cast<int>(150 * light)));
    gradient.setColorAt(1, grey(static_cast<int>(70 * light)));
    p.setPen(QPen(grey(20), r.width() / 16));
    p.setBrush(gradient);
    p.drawEllipse(r);
}

// The 121 frames of the small fader: frame k at (2, 10 + 32 k), 81 x 12.
void draw_fader_small(bool disabled)
{
    const int frames = 121;
    QImage strip(85, 10 + 32 * (frames - 1) + 12 + 10, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dim = disabled ? 0.55 : 1.0;
    for (int k = 0; k < frames; ++k) {
        const QRectF frame(2, 10 + 32 * k, 81, 12);
        const qreal knob_d = 10;
        const qreal travel = frame.width() - knob_d - 2;
        const qreal cx = frame.left() + 1 + knob_d / 2 + travel * k / 120.0;
        p.setPen(Qt::NoPen);
        p.setBrush(grey(static_cast<int>(24 * dim) + 4));
        p.drawRoundedRect(QRectF(frame.left() + 1, frame.center().y() - 2, frame.width() - 2, 4), 2, 2);
        p.setBrush(QColor(static_cast<int>(120 * dim), static_cast<int>(130 * dim), static_cast<int>(127 * dim)));
        p.drawRoundedRect(QRectF(frame.left() + 1, frame.center().y() - 2, cx - frame.left() - 1, 4), 2, 2);
        knob(p, QRectF(cx - knob_d / 2, frame.center().y() - knob_d / 2, knob_d, knob_d), dim);
    }
    p.end();
    save(disabled ? "gui/fader/fader_small_disabled.png" : "gui/fader/fader_small.png", strip);
}

// The 121 frames of the vertical fader: frame k at (9 + 40 k, 10), 22 x 230; the knob rises with k.
void draw_fader_vertical(bool center_mark)
{
    const int frames = 121;
    QImage strip(9 + 40 * (frames - 1) + 22 + 9, 250, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < frames; ++k) {
        const QRectF frame(9 + 40 * k, 10, 22, 230);
        const qreal knob_h = 30;
        const qreal travel = frame.height() - knob_h;
        const qreal top = frame.top() + travel * (1.0 - k / 120.0);
        p.setPen(Qt::NoPen);
        p.setBrush(grey(24));
        p.drawRoundedRect(QRectF(frame.center().x() - 3, frame.top() + 4, 6, frame.height() - 8), 3, 3);
        if (center_mark) {
            p.setPen(QPen(grey(110), 1));
            p.drawLine(QPointF(frame.left() + 2, frame.center().y()), QPointF(frame.right() - 2, frame.center().y()));
        }
        QLinearGradient gradient(0, top, 0, top + knob_h);
        gradient.setColorAt(0, grey(120));
        gradient.setColorAt(0.5, grey(80));
        gradient.setColorAt(1, grey(60));
        p.setPen(QPen(grey(15), 1));
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(frame.left() + 1.5, top + 0.5, frame.width() - 3, knob_h - 1), 3, 3);
        p.setPen(QPen(grey(200), 1.5));
        p.drawLine(QPointF(frame.left() + 4, top + knob_h / 2), QPointF(frame.right() - 4, top + knob_h / 2));
    }
    p.end();
    save(center_mark ? "gui/fader/fader_normal_center_mark_vertical.png"
                     : "gui/fader/fader_normal_no_center_mark_vertical.png",
         strip);
}

// The dial sprite: 61 frames of 33 x 40 in one column, frame k at (18, 17 + 69 k), turning from -135 to +135 degrees.
void draw_dial()
{
    const int frames = 61;
    QImage strip(69, 17 + 69 * (frames - 1) + 40 + 12, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < frames; ++k) {
        const QRectF frame(18, 17 + 69 * k, 33, 40);
        const QRectF body(frame.left() + 3, frame.top() + 5, 27, 27);
        p.setPen(QPen(grey(60), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(body.adjusted(-2, -2, 2, 2), -45 * 16, 270 * 16);
        knob(p, body, 1.0);
        const qreal angle = (-135.0 + 270.0 * k / 60.0) * M_PI / 180.0;
        const QPointF c = body.center();
        p.setPen(QPen(QColor(220, 225, 222), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(std::sin(angle) * 5, -std::cos(angle) * 5),
                   c + QPointF(std::sin(angle) * 11, -std::cos(angle) * 11));
    }
    p.end();
    save("gui/poti/gui.png", strip);
}

// View icons: light shapes on transparent ground (the dark buttons tint them through their alpha).
void draw_icons()
{
    const QColor ink(240, 240, 240);
    auto stroke = [ink](QPainter& p, qreal width) {
        p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    };
    save("images/icon_arrow_left.png", paint(16, 16, 1, [&](QPainter& p) {
             stroke(p, 2);
             p.drawPolyline(QPolygonF() << QPointF(10, 3) << QPointF(5, 8) << QPointF(10, 13));
         }));
    save("images/icon_arrow_right.png", paint(16, 16, 1, [&](QPainter& p) {
             stroke(p, 2);
             p.drawPolyline(QPolygonF() << QPointF(6, 3) << QPointF(11, 8) << QPointF(6, 13));
         }));
    auto eye = [&](bool active) {
        return [&, active](QPainter& p) {
            stroke(p, 1.5);
            QPainterPath path;
            path.moveTo(1.5, 8);
            path.quadTo(8, 1, 14.5, 8);
            path.quadTo(8, 15, 1.5, 8);
            p.drawPath(path);
            if (active) {
                p.setPen(Qt::NoPen);
                p.setBrush(ink);
                p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
            } else {
                p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
            }
        };
    };
    save("images/icon_eye_active.png", paint(16, 16, 1, eye(true)));
    save("images/icon_eye_inactive.png", paint(16, 16, 1, eye(false)));
    save("images/icon_load.png", paint(16, 16, 1, [&](QPainter& p) {
             stroke(p, 1.5);
             p.drawPolyline(QPolygonF() << QPointF(1.5, 5) << QPointF(1.5, 13.5) << QPointF(14.5, 13.5)
                                        << QPointF(14.5, 5) << QPointF(8, 5) << QPointF(6.5, 2.5) << QPointF(1.5, 2.5)
                                        << QPointF(1.5, 5));
         }));
    save("images/icon_paste.png", paint(16, 16, 1, [&](QPainter& p) {
             stroke(p, 1.5);
             p.drawRoundedRect(QRectF(3, 3, 10, 11.5), 1.5, 1.5);
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             p.drawRect(QRectF(5.5, 1.5, 5, 3));
         }));
    save("images/icon_save.png", paint(16, 16, 1, [&](QPainter& p) {
             stroke(p, 1.5);
             p.drawPolyline(QPolygonF() << QPointF(8, 2) << QPointF(8, 10));
             p.drawPolyline(QPolygonF() << QPointF(4.5, 6.5) << QPointF(8, 10) << QPointF(11.5, 6.5));
             p.drawPolyline(QPolygonF() << QPointF(2, 11) << QPointF(2, 14) << QPointF(14, 14) << QPointF(14, 11));
         }));
    // A dark checker tile behind transparent image parts.
    save("gui/graphics_view/background.png", paint(16, 16, 1, [](QPainter& p) {
             p.fillRect(QRectF(0, 0, 16, 16), grey(40));
             p.fillRect(QRectF(0, 0, 8, 8), grey(52));
             p.fillRect(QRectF(8, 8, 8, 8), grey(52));
         }));
    save("gui/fader/slider_knob.png", paint(38, 38, 2, [](QPainter& p) { knob(p, QRectF(1, 1, 36, 36), 1.2); }));
}

// The Create Target panel's tool icons, 32 x 32 so that they stay sharp when a button scales them.
void draw_target_icons()
{
    const QColor ink(240, 240, 240);
    auto stroke = [ink](QPainter& p, qreal width) {
        p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    };
    // An eyedropper from the lower left to the upper right; the drop in the given colours.
    auto eyedropper = [&](const std::vector<QColor>& drop) {
        return [&, drop](QPainter& p) {
            stroke(p, 2.5);
            p.drawLine(QPointF(6, 26), QPointF(19, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.save();
            p.translate(22, 10);
            p.rotate(45);
            p.drawRoundedRect(QRectF(-4, -7, 8, 14), 3, 3);
            p.restore();
            const qreal step = 360.0 / static_cast<qreal>(drop.size());
            for (std::size_t n = 0; n < drop.size(); ++n) {
                p.setBrush(drop[n]);
                p.drawPie(QRectF(1, 23, 8, 8), static_cast<int>(n * step * 16), static_cast<int>(step * 16));
            }
        };
    };
    save("images/icon_eyedropper_BW.png",
         paint(32, 32, 1, eyedropper({QColor(250, 250, 250), QColor(128, 128, 128), QColor(20, 20, 20)})));
    save("images/icon_eyedropper_color.png",
         paint(32, 32, 1, eyedropper({QColor(230, 60, 50), QColor(70, 200, 80), QColor(60, 110, 240)})));
    save("images/icon_trash.png", paint(32, 32, 1, [&](QPainter& p) {
             stroke(p, 2.5);
             p.drawLine(QPointF(5, 8), QPointF(27, 8));
             p.drawPolyline(QPolygonF() << QPointF(12, 8) << QPointF(13, 4) << QPointF(19, 4) << QPointF(20, 8));
             p.drawPolyline(QPolygonF() << QPointF(8, 12) << QPointF(10, 28) << QPointF(22, 28) << QPointF(24, 12));
             p.drawLine(QPointF(14, 13), QPointF(14, 24));
             p.drawLine(QPointF(18, 13), QPointF(18, 24));
         }));
    save("images/icon_rotate.png", paint(32, 32, 1, [&](QPainter& p) {
             stroke(p, 2.5);
             // Three quarters of a circle, counter-clockwise, with the arrow head at its end.
             p.drawArc(QRectF(6, 6, 20, 20), 90 * 16, 270 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             p.drawPolygon(QPolygonF() << QPointF(16, 1) << QPointF(16, 11) << QPointF(10, 6));
         }));
    save("images/icon_reset.png", paint(16, 16, 1, [&](QPainter& p) {
             stroke(p, 1.5);
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 120 * 16, 300 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             p.drawPolygon(QPolygonF() << QPointF(1, 2) << QPointF(6.5, 2.5) << QPointF(2.5, 7));
         }));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_gui_images RESOURCES_DIR\n");
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    draw_buttons();
    draw_panels();
    draw_checkboxes();
    draw_radios();
    draw_fader_small(false);
    draw_fader_small(true);
    draw_fader_vertical(true);
    draw_fader_vertical(false);
    draw_dial();
    draw_icons();
    draw_target_icons();
    return 0;
}
