/*
 * Nests the content in a framed widget that fills the panel; both constructors end in init, the
 * first after wrapping its layout in a plain widget.
 */
#include "lv/widgets/panel.h"

#include <QVBoxLayout>

namespace lv {

panel::panel(QLayout* content_layout, bool topless, QWidget* parent) : QWidget(parent)
{
    auto* content = new QWidget;
    content->setLayout(content_layout);
    init(content, topless);
}

panel::panel(QWidget* content, bool topless, QWidget* parent) : QWidget(parent)
{
    init(content, topless);
}

void panel::init(QWidget* content, bool topless)
{
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    const QString suffix = topless ? "_topless" : "";
    frame_ = new QWidget;
    frame_->setObjectName("lv--panel" + suffix);
    // The selector goes by the object name of frame_, so widgets inside it do not take the border
    // too; with topless, the name and the image path both gain the suffix.
    setStyleSheet(QString("#lv--panel%1 {border-style:solid; border-width:3px; border-image:url(:/gui/panel/"
                          "border%1.png) 3 stretch;}")
                      .arg(suffix));
    auto* inner = new QVBoxLayout(frame_);
    inner->setSpacing(0);
    inner->setContentsMargins(3, topless ? 0 : 3, 3, 3);
    if (content)
        inner->addWidget(content, 1);
    outer->addWidget(frame_, 1);
}

} // namespace lv
