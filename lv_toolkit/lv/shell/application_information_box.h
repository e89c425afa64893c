#pragma once

#include <QMap>
#include <QString>

class QWidget;

namespace lv {

// Ctrl+Shift+G anywhere in the application shows the operating system, the build and the component
// versions, for support requests.
class application_information_box
{
public:
    static void install(QWidget* widget, QMap<QString, QString> extra);

    // The box's text; the extra entries follow the component lines, keys in ascending order.
    static QString text(const QMap<QString, QString>& extra);
};

} // namespace lv
