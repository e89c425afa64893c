#pragma once

#include <QString>

#include <map>
#include <string>

class QWidget;

namespace lv::qt {

// A style sheet as declarations by key, so that merging replaces a key instead of repeating it. Parses plain
// declaration lists ("key:value;") into the empty selector; knows no selectors, braces or comments in its input.
class stylesheet
{
public:
    explicit stylesheet(const QString& text = QString());

    // Parses declarations into the empty selector's entry; a later value of a key replaces an earlier one.
    void set(const std::string& text);
    // The model as text: declarations in key order, selectors other than the empty one in braces.
    std::string to_string() const;
    // Sets the serialised model as the widget's style sheet.
    void apply(QWidget* widget) const;

    std::map<std::string, std::map<std::string, std::string>> selectors;
};

} // namespace lv::qt
