#pragma once

#include <QTextEdit>

namespace lv {

// The dark multi-line text field with thin scroll bars.
class textedit : public QTextEdit
{
    Q_OBJECT
public:
    explicit textedit(const QString& text = QString(), QWidget* parent = nullptr);
};

} // namespace lv
