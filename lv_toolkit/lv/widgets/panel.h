#pragma once

#include <QWidget>

class QLayout;

namespace lv {

// A framed group of controls: the content inside a 3 px border image (without the top border when topless).
class panel : public QWidget
{
    Q_OBJECT
public:
    panel(QLayout* content_layout, bool topless = false, QWidget* parent = nullptr);
    panel(QWidget* content, bool topless = false, QWidget* parent = nullptr);

    void init(QWidget* content, bool topless);

    QWidget* frame() const { return frame_; }

private:
    QWidget* frame_ = nullptr;
};

} // namespace lv
