#include "lv/widgets/widget_fold.h"

#include <QCheckBox>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace lv {

widget_fold::widget_fold(const QString& title, QAbstractButton* button_, int duration_, bool open, QWidget* parent)
    : QWidget(parent), button(button_), duration(duration_), initially_open(open)
{
    setStyleSheet("*{color:rgb(150,150,150);}");
    const bool own_button = button == nullptr;
    if (own_button) {
        button = new QCheckBox(title);
        button->setStyleSheet(
            "QCheckBox{font-size: 16px;}QCheckBox::indicator:unchecked{image:url(:/gui/fold_closed.png);}QCheckBox::"
            "indicator:checked{image:url(:/gui/fold_open.png);}QToolTip{border:1px solid "
            "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
    }
    button->setCheckable(true);
    button->setChecked(open);

    body.setObjectName("lv--widget_fold.scroll");
    body.setStyleSheet("lv--widget_fold.scroll { border: none; }");
    body.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    body.setFrameShape(QFrame::NoFrame);
    body.setMinimumHeight(0);
    body.setMaximumHeight(0);

    animations.addAnimation(new QPropertyAnimation(this, "minimumHeight"));
    animations.addAnimation(new QPropertyAnimation(this, "maximumHeight"));
    animations.addAnimation(new QPropertyAnimation(&body, "maximumHeight"));

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(0, 0, 0, 0);
    fold_row_layout = new QHBoxLayout;
    fold_row_layout->setContentsMargins(10, 5, 10, 5);
    fold_row_layout->setSpacing(10);
    fold_row_layout->addWidget(button);
    if (!own_button) {
        auto* label = new QLabel(title);
        label->setStyleSheet("QLabel{font-size: 16px; }");
        fold_row_layout->addWidget(label);
    }
    fold_row_layout->addStretch(1);
    main_layout->addLayout(fold_row_layout);
    main_layout->addWidget(&body, 1);

    connect(button, &QAbstractButton::clicked, this, [this](bool checked) {
        animations.setDirection(checked != initially_open ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        animations.start();
    });
}

void widget_fold::set_alternate_button_design()
{
    button->setStyleSheet(
        "QCheckBox{font-size:16px;spacing:7px;}QCheckBox::indicator:unchecked{image:url(:/gui/checkbox/"
        "icon_arrow_down_2.png);width:14px;height:14px;}QCheckBox::indicator:checked  {image:url(:/gui/checkbox/"
        "icon_arrow_up_2.png);width:14px;height:14px;}QToolTip{border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
}

void widget_fold::set_content_layout(QLayout* layout)
{
    delete body.layout();
    body.setLayout(layout);
    const int content = layout->sizeHint().height();
    const int collapsed = sizeHint().height() - body.maximumHeight();
    const int expanded = collapsed + content;
    if (initially_open) {
        body.setMaximumHeight(content);
        setMinimumHeight(expanded);
        setMaximumHeight(expanded);
    }
    for (int i = 0; i < animations.animationCount(); ++i) {
        auto* animation = static_cast<QPropertyAnimation*>(animations.animationAt(i));
        animation->setDuration(duration);
        if (i < 2) {
            animation->setStartValue(initially_open ? expanded : collapsed);
            animation->setEndValue(initially_open ? collapsed : expanded);
        } else {
            animation->setStartValue(initially_open ? content : 0);
            animation->setEndValue(initially_open ? 0 : content);
        }
    }
    connect(&animations, &QAbstractAnimation::finished, this, [this] {
        if (button->isChecked())
            emit opened();
        else
            emit closed();
        emit state_changed(button->isChecked());
    });
}

void widget_fold::insert_into_header_before_stretch(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    fold_row_layout->insertWidget(fold_row_layout->count() - 1, widget, stretch, alignment);
}

void widget_fold::insert_into_header_after_stretch(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    fold_row_layout->addWidget(widget, stretch, alignment);
}

void widget_fold::open()
{
    if (button->isChecked())
        return;
    button->setChecked(true);
    emit button->clicked(true);
}

void widget_fold::close()
{
    if (!button->isChecked())
        return;
    button->setChecked(false);
    emit button->clicked(false);
}

void widget_fold::toggle()
{
    button->setChecked(!button->isChecked());
    emit button->clicked(button->isChecked());
}

void widget_fold::set_folded(bool folded)
{
    if (folded == !button->isChecked())
        return;
    button->setChecked(!folded);
    emit button->clicked(!folded);
}

} // namespace lv
