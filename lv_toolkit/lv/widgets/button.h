#pragma once

#include <QPushButton>

namespace lv {

// A push button that flashes a light frame for 200 ms after each release: through its sheet, or as a drawn
// rectangle when it was built with one.
class button : public QPushButton
{
    Q_OBJECT
public:
    explicit button(const QString& text = QString(), QWidget* parent = nullptr);
    button(QWidget* parent, QRect rect);

    bool is_highlighted() const { return highlighted; }
    const QRect& highlight_rect() const { return highlight_rectangle; }

    // Merges "name:value;" properties into the sheet: a property replaces the same name's first declaration.
    static void merge_properties(QWidget* widget, QString properties);

public slots:
    void deaktivate_highlight();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlighted = false;
    QRect highlight_rectangle;
};

} // namespace lv
