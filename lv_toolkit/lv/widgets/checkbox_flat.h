#pragma once

#include "lv/widgets/checkbox.h"

#include <QImage>

namespace lv {

// A borderless check box in bold light text that paints its check mark itself (full, half or 30 % bright).
class checkbox_flat : public checkbox
{
    Q_OBJECT
public:
    explicit checkbox_flat(const QString& text = QString(), QWidget* parent = nullptr, bool checked = false);

    // The rectangle the check-mark image is drawn into (null when the image did not load).
    QRect mark_rect() const;
    // The image drawn for the current state.
    const QImage& current_image() const;

    QImage image_checked;
    QImage image_unchecked;
    QImage image_disabled;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lv
