/*
 * Keeps a group of buttons consistent through a shared list of pointers, which the constructor
 * joins and the destructor leaves. Calls to setChecked enforce the rule directly, while clicks
 * change the state in the base class and are corrected through toggled.
 */
#include "lv/widgets/button_toggle.h"

#include <QPainter>

namespace lv {

button_toggle::button_toggle(const QString& text, std::shared_ptr<group_type> group_, bool keep_one_checked_,
                             QWidget* parent)
    : QPushButton(text, parent), group(group_ ? group_ : std::make_shared<group_type>()),
      keep_one_checked(keep_one_checked_)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    group->push_back(this);
    connect(this, &QPushButton::toggled, this, &button_toggle::group_integrity_check);
}

button_toggle::~button_toggle()
{
    group->remove(this);
}

bool button_toggle::another_checked() const
{
    for (const button_toggle* other : *group)
        if (other != this && other->isChecked())
            return true;
    return false;
}

// The base method is not virtual, so a call through a QPushButton pointer bypasses this one and
// relies on group_integrity_check.
void button_toggle::setChecked(bool checked)
{
    if (keep_one_checked && isChecked() && !checked && !another_checked())
        return;
    QPushButton::setChecked(checked);
    // This button is checked before the others are cleared; otherwise keep_one_checked would make
    // the last checked one refuse.
    if (checked)
        for (button_toggle* other : *group)
            if (other != this)
                other->setChecked(false);
    if (highlight_follows_checked)
        highlighted = isChecked();
}

void button_toggle::group_integrity_check()
{
    // Clicking the sole checked button has already unchecked it, so it is checked again here. The
    // nested toggled signals end because an unchanged state emits none.
    if (keep_one_checked && !isChecked() && !another_checked())
        setChecked(true);
    if (isChecked())
        for (button_toggle* other : *group)
            if (other != this)
                other->setChecked(false);
}

void button_toggle::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (highlight_follows_checked)
        highlighted = isChecked();
    repaint();
}

void button_toggle::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    if (highlight_follows_checked)
        highlighted = isChecked();
    repaint();
}

void button_toggle::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

bool button_toggle::hitButton(const QPoint& pos) const
{
    return QAbstractButton::hitButton(pos);
}

void button_toggle::paintEvent(QPaintEvent* event)
{
    // Filled on the first paint if the owner set no rectangle; later resizes leave it as it is.
    if (highlight_rectangle.isNull())
        highlight_rectangle = QRect(QPoint(1, 1), QPoint(width(), height()));
    if (highlight_follows_checked)
        highlighted = isChecked();
    checked_at_last_paint = isChecked();
    QPushButton::paintEvent(event);
    if (!highlighted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(222, 222, 222), 2));
    painter.drawRect(highlight_rectangle);
}

} // namespace lv
