#pragma once

#include <QDialog>
#include <QString>

class MainWindow;
class QMenu;
class settings_store;

namespace lv {
class checkbox_flat;
class clickable_label;
class combobox_flat;
class lineedit;
class photoshop_api;
} // namespace lv

// The modal Settings dialog: the LUT author, the interface language and the Photoshop transfer
// resolution (written by Ok only), and the built-in chart templates and reference colours that the
// user's folders do not hold yet (copied at once when chosen).
class dialog_settings : public QDialog
{
    Q_OBJECT

public:
    dialog_settings(lv::photoshop_api* photoshop, MainWindow* window);

    // Rebuilds the reference-colours menu: one submenu per " - "-separated part of the names.
    void update_menu();

    // The base names of the files with the suffix in the folder: what the main window has loaded.
    static QStringList names_in_folder(const QString& folder, const QString& suffix);

    // The window's settings: the dialog edits them in place when it is accepted.
    settings_store* settings = nullptr;
    lv::lineedit* lineedit_author = nullptr;
    lv::combobox_flat* combo_language = nullptr;
    lv::combobox_flat* combo_templates = nullptr;
    lv::combobox_flat* combo_reference_colors = nullptr;
    QMenu* menu_reference_colors = nullptr;
    lv::checkbox_flat* checkbox_full_resolution = nullptr;
    lv::clickable_label* label_full_resolution = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fill_template_combo();
    void add_template(int index);
    void add_reference_colors(const QString& path);
    void accept_settings();

    MainWindow* window_ = nullptr;
};
