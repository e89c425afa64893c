// Draws the graphics of the image views' panels: the external-view icon and the background of the navigator's
// background dial. Deterministic: the same program writes the same PNGs.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

QString root;

QImage paint(int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    draw(p);
    p.end();
    return image;
}

void save(const QString& relative, const QImage& image)
{
    const QString path = root + "/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG"))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

// A screen with an arrow leaving it: light shapes on transparent ground, tinted by the dark button.
void draw_external_view()
{
    save("gui/graphics_view/external_view.png", paint(18, 18, [](QPainter& p) {
             const QColor ink(240, 240, 240);
             p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF() << QPointF(9, 3.5) << QPointF(2.5, 3.5) << QPointF(2.5, 13.5)
                                        << QPointF(14.5, 13.5) << QPointF(14.5, 9));
             p.drawLine(QPointF(7, 16), QPointF(10, 16));
             p.drawLine(QPointF(8.5, 13.5), QPointF(8.5, 16));
             p.drawLine(QPointF(8.5, 9), QPointF(15.5, 2));
             p.drawPolyline(QPolygonF() << QPointF(11, 2) << QPointF(15.5, 2) << QPointF(15.5, 6.5));
         }));
}

// The dial's 77 x 61 ground: a scale of ticks around the knob, which the dial draws at (20, 6) (body centre about
// (36.5, 24.5)), from dark at the left end to light at the right end, as the grey it sets.
void draw_dial_background()
{
    save("gui/poti/background.png", paint(77, 61, [](QPainter& p) {
             const QPointF centre(36.5, 24.5);
             const int ticks = 21;
             for (int k = 0; k < ticks; ++k) {
                 const double t = double(k) / (ticks - 1);
                 const double angle = (-135.0 + 270.0 * t) * M_PI / 180.0;
                 const QPointF direction(std::sin(angle), -std::cos(angle));
                 const bool major = k % 5 == 0;
                 const int grey = 70 + int(150 * t);
                 p.setPen(QPen(QColor(grey, grey, grey), major ? 1.6 : 1.0, Qt::SolidLine, Qt::RoundCap));
                 p.drawLine(centre + direction * 19.5, centre + direction * (major ? 24.0 : 22.0));
             }
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(20, 20, 20));
             p.drawRoundedRect(QRectF(12, 51, 10, 6), 1.5, 1.5);
             p.setBrush(QColor(235, 235, 235));
             p.drawRoundedRect(QRectF(55, 51, 10, 6), 1.5, 1.5);
             p.setPen(QPen(QColor(99, 99, 99), 1));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(12.5, 51.5, 9, 5), 1.5, 1.5);
         }));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_view_images RESOURCES_DIR\n");
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    draw_external_view();
    draw_dial_background();
    return 0;
}
