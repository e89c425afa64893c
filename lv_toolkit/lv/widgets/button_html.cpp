/*
 * Renders HTML once, at construction, into an image used as the button's icon at its natural size.
 */
#include "lv/widgets/button_html.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>

namespace lv {

button_html::button_html(const QString& html, QWidget* parent) : button(QString(), parent)
{
    QTextDocument document;
    document.setHtml(html);
    const QSize size(static_cast<int>(document.size().width()), static_cast<int>(document.size().height()));
    // A zero width or height leaves the button without an icon.
    if (size.isEmpty())
        return;
    QImage face(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared first.
    face.fill(Qt::transparent);
    QPainter painter(&face);
    document.drawContents(&painter);
    painter.end();
    setIcon(QIcon(QPixmap::fromImage(face)));
    setIconSize(size);
}

button_html::button_html(QWidget* parent) : button_html(QString(), parent) {}

} // namespace lv
