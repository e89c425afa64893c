#pragma once

#include <QCheckBox>
#include <QColor>
#include <QString>

namespace lv {

// The dark check box: indicator images from ":/gui/checkbox/", or a colour swatch when a fill is given.
class checkbox : public QCheckBox
{
    Q_OBJECT
public:
    explicit checkbox(const QString& text = QString(), QWidget* parent = nullptr, bool checked = false);

    // Builds and sets the sheet: spacing and text colour, and the indicator (images, or a swatch of `fill`).
    void init(int spacing, const QColor& fill, const QString& checked_image, const QString& unchecked_image,
              const QColor& text_colour);
};

} // namespace lv
