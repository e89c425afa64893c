// Draws the trash icon of the list rows' delete buttons (resources/images/icon_trash.png): white shapes on
// transparent ground, tinted by the dark button. Deterministic. Build and run:
//   g++ -std=c++17 -fPIC draw_trash_icon.cpp -o draw_trash_icon $(pkg-config --cflags --libs Qt5Gui)
//   QT_QPA_PLATFORM=offscreen ./draw_trash_icon ../../resources/images/icon_trash.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_trash_icon OUTPUT.png\n");
        return 2;
    }
    QImage image(36, 36, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Lid with its handle.
    p.drawRoundedRect(QRectF(7, 7, 22, 3.5), 1.2, 1.2);
    p.drawRoundedRect(QRectF(14, 4, 8, 4), 1.2, 1.2);
    // Can, narrowing to the bottom, with three slots cut out.
    QPainterPath can;
    can.moveTo(9, 12.5);
    can.lineTo(27, 12.5);
    can.lineTo(25.5, 31);
    can.lineTo(10.5, 31);
    can.closeSubpath();
    for (const double x : {13.0, 17.0, 21.0}) {
        QPainterPath slot;
        slot.addRoundedRect(QRectF(x, 15.5, 2, 12.5), 1, 1);
        can = can.subtracted(slot);
    }
    p.drawPath(can);
    p.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
