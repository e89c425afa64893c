#pragma once

#include <QString>

class QWidget;

namespace lv {

// The program's file dialogs, parented to the top-level window of `parent`: a dialog parented to a styled child
// widget would inherit its style sheet (light text on the platform's white dialog).

// Save dialog proposing `path` (a folder, or a folder and a name). A name chosen without a suffix gets the suffix
// of the selected filter, following the filter the user switches to, as the macOS save panel adds it; a typed
// suffix stays. Returns the empty string when cancelled.
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filters);

// Open dialog in `folder` with an empty name. Returns the empty string when cancelled.
QString get_open_file_name(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

// The suffix named by the first pattern of a filter such as "Cube (*.cube)" or "JPEG(*.jpg *.jpeg)": "cube",
// "jpg". Empty when the pattern names none ("*", "*.*", "name.*").
QString filter_suffix(const QString& filter);

} // namespace lv
