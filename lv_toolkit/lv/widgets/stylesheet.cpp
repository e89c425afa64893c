#include "lv/widgets/stylesheet.h"

#include "lv/foundation/misc.h"

#include <QWidget>

namespace lv::qt {

stylesheet::stylesheet(const QString& text)
{
    selectors[std::string()];
    set(text.toStdString());
}

void stylesheet::set(const std::string& text)
{
    auto& declarations = selectors[std::string()];
    if (text.empty())
        return;
    for (const std::string& segment : lv::split(text, ';', 0)) {
        const std::vector<std::string> parts = lv::split(segment, ':', 1);
        if (parts.size() < 2 || parts[0].empty() || parts[1].empty())
            continue;
        declarations[parts[0]] = parts[1];
    }
}

std::string stylesheet::to_string() const
{
    std::string text;
    for (const auto& [selector, declarations] : selectors) {
        if (declarations.empty())
            continue;
        if (!selector.empty())
            text += selector + "{";
        for (const auto& [key, value] : declarations)
            text += key + ":" + value + ";";
        if (!selector.empty())
            text += "}\n";
    }
    return text;
}

void stylesheet::apply(QWidget* widget) const
{
    if (widget)
        widget->setStyleSheet(QString::fromStdString(to_string()));
}

} // namespace lv::qt
