/*
 * Builds the settings window and carries out its two kinds of change. Author, language and
 * transfer resolution are shown from the main window's settings object and go back to it in
 * accept_settings, which syncs before the dialog closes. Templates and reference colours take
 * another path: the built-in resource files are compared with the base names in the user's
 * folders, and the missing ones are offered. Choosing one copies the file, calls the main window's
 * loader and takes the entry off the offer, so closing without Ok does not undo it.
 */
#include "main_window/settings_dialog.h"

#include "main_window/main_window.h"
#include "main_window/settings_keys.h"

#include "photoshop/photoshop_api.h"
#include "targets/builtin_copy.h"
#include "targets/chart_template_file.h"
#include "targets/saved_colors_file.h"

#include "lv/shell/language.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/checkbox_flat.h"
#include "lv/widgets/clickable_label.h"
#include "lv/widgets/combobox_flat.h"
#include "lv/widgets/lineedit.h"

#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>

#include <vector>

namespace {

// Both folders are Qt resource paths: they are listed and read like directories, while the copies
// go to the main window's folders.
const QString template_resources = QStringLiteral(":/color_charts/");
const QString reference_color_resources = QStringLiteral(":/color_chart_saved_colors/");

// The built-in files of the resource folder whose base names are not among the names, sorted.
QStringList builtin_files_missing(const QString& folder, const QString& pattern, const QStringList& names)
{
    QStringList paths;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // baseName stops at the first dot, and copies are saved under that same name: a built-in
        // "a.b.cct" would be saved as "a.cct" and from then on count as held. The comparison is
        // case-sensitive.
        if (!names.contains(QFileInfo(path).baseName()))
            paths.append(path);
    }
    // update_menu compares an entry only with the one before it, so names with the same leading
    // parts have to be neighbours; the directory iterator promises no order.
    paths.sort(Qt::CaseSensitive);
    return paths;
}

// The label is made without a parent. Adding it to the grid, which is installed on the dialog,
// makes the dialog its owner.
QLabel* row_label(const QString& text)
{
    return new QLabel(text);
}

void set_up_combo(lv::combobox_flat* combo)
{
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The fixed height overrides the vertical Expanding policy, so the combo box grows in width
    // only.
    combo->setFixedHeight(22);
    combo->setMinimumWidth(100);
}

} // namespace

dialog_settings::dialog_settings(lv::photoshop_api*, MainWindow* window) : QDialog(window), window_(window)
{
    // Points at the main window's own object, not at a copy, so accept_settings changes what the
    // window itself reads.
    settings = &window->settings;
    // The #dialog selector in the style sheet matches this object name. It keeps the background
    // rule to the dialog itself, while the * rule colours the text of the child widgets too.
    setObjectName(QStringLiteral("dialog"));
    setStyleSheet(QStringLiteral("#dialog{background-color:rgb(47,47,47);}*{color:rgb(220,220,220);}"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Settings"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 20, 10, 20);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(10);

    grid->addWidget(row_label(tr("LUT Author:")), 0, 0, Qt::AlignRight);
    lineedit_author = new lv::lineedit(read_setting(*settings, settings_keys::settings_author));
    lineedit_author->setFixedHeight(22);
    // Qt style sheets write the :: of a namespace as two dashes, so lv--lineedit selects
    // lv::lineedit.
    lineedit_author->setStyleSheet(QStringLiteral(
        "lv--lineedit{    background:rgb(38,38,38);    color:rgb(220,220,220);    border:none;    "
        "selection-background-color:rgb(198,213,210);    selection-color:#000;}lv--lineedit:disabled{    "
        "border:none;    background:rgb(47,47,47);    color:rgb(100,100,100);}QToolTip{border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"));
    grid->addWidget(lineedit_author, 0, 1, 1, 3);

    grid->addWidget(row_label(tr("Language:")), 1, 0, Qt::AlignRight);
    combo_language = new lv::combobox_flat(false);
    // The second argument is the item's data, the code that accept_settings stores; the visible
    // name is never written.
    combo_language->addItem(QStringLiteral("Deutsch"), QStringLiteral("de"));
    combo_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    combo_language->setMaxVisibleItems(5);
    set_up_combo(combo_language);
    grid->addWidget(combo_language, 1, 1, 1, 3);

    grid->addWidget(row_label(tr("Add Color Chart Template:")), 2, 0, Qt::AlignRight);
    combo_templates = new lv::combobox_flat();
    set_up_combo(combo_templates);
    fill_template_combo();
    // A combo box selects its first item when it is filled. Clearing the selection keeps a
    // template from looking chosen already.
    combo_templates->setCurrentIndex(-1);
    // activated is sent for a choice by the user only, so the setCurrentIndex calls in
    // add_template do not start another copy.
    connect(combo_templates, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { add_template(index); });
    grid->addWidget(combo_templates, 2, 1, 1, 3);

    grid->addWidget(row_label(tr("Add Reference Colors:")), 3, 0, Qt::AlignRight);
    combo_reference_colors = new lv::combobox_flat();
    set_up_combo(combo_reference_colors);
    grid->addWidget(combo_reference_colors, 3, 1, 1, 3);
    menu_reference_colors = new QMenu(this);
    menu_reference_colors->setStyleSheet(QStringLiteral(
        "QMenu{color:rgb(220,220,220);border:1px solid rgb(99,99,99);text-align:center;background-color:rgb(36,36,"
        "36);}QMenu::item{background-color:rgb(36,36,36);color:rgb(220,220,220);}QMenu::item:selected{background-"
        "color:rgb(200,210,200);color:rgb(0,0,0);}"));
    update_menu();
    // This combo box gets no items and serves as a button for the nested menu. The menu opens at
    // its lower edge, overlapping it by one pixel: y is 21 for the height of 22.
    connect(combo_reference_colors, &lv::combobox::clicked, this, [this] {
        menu_reference_colors->exec(
            combo_reference_colors->mapToGlobal(QPoint(0, combo_reference_colors->height() - 1)));
    });

    int row = 4;
    // The selector can be null, and then its row is left out. The check box and Ok take rows 4 and
    // 5 without it, 5 and 6 with it. It is handed the settings directly, and accept_settings
    // writes nothing for it.
    if (QWidget* selector = lv::photoshop_api::create_version_selector(
            settings, false, true, lv::photoshop_api::default_ps_version_key, nullptr)) {
        grid->addWidget(row_label(tr("Photoshop Version:")), row, 0, Qt::AlignRight);
        selector->setFixedHeight(22);
        selector->setMinimumWidth(100);
        grid->addWidget(selector, row, 1);
        grid->setRowMinimumHeight(row, 10);
        ++row;
    }

    checkbox_full_resolution = new lv::checkbox_flat(QString(), nullptr, false);
    checkbox_full_resolution->setToolTip(
        tr("If you use the image only for color correction purposes uncheck this box for faster image transfer.\nIf "
           "you want to use the color graded image you can check this box to get the full resolution image from "
           "Photshop (be prepared to wait several seconds)."));
    grid->addWidget(checkbox_full_resolution, row, 0, Qt::AlignRight);
    label_full_resolution = new lv::clickable_label(tr("Transfer full resolution images from Photoshop"), false);
    // The check box has no text of its own, so a click on the separate label has to toggle it.
    connect(label_full_resolution, &lv::clickable_label::clicked, checkbox_full_resolution,
            [this] { checkbox_full_resolution->toggle(); });
    grid->addWidget(label_full_resolution, row, 1);
    ++row;

    auto* ok = new lv::button_dark(QStringLiteral("Ok"));
    ok->set_extra_padding(20);
    ok->setFixedHeight(22);
    ok->setMinimumWidth(60);
    ok->setDefault(true);
    ok->setStyleSheet(QStringLiteral(
        "QPushButton{color:rgb(220,220,220);border:none;text-align:center;background-color:rgb(36,36,36);}"
        "QPushButton::hover{color:#f0f0f0;}QToolTip{border:1px solid rgb(99,99,99);background-image:none;"
        "background-color:rgb(47,47,47);}"));
    grid->addWidget(ok, row, 1, 1, 3, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, [this] { accept_settings(); });
    grid->setColumnStretch(3, 1);

    lineedit_author->setText(read_setting(*settings, settings_keys::settings_author));
    checkbox_full_resolution->setChecked(read_setting(*settings, settings_keys::photoshop_transfer_full_res));
    const bool german = lv::language_suffix(read_setting(*settings, settings_keys::lang)) == QLatin1String("de");
    // Any stored language that does not come out as "de" shows as English. Ok then stores the code
    // shown, so an empty setting becomes an explicit "de" or "en".
    combo_language->setCurrentIndex(combo_language->findData(german ? QStringLiteral("de") : QStringLiteral("en")));

    // Has to come after the last row is added, since the size hint covers only what the grid holds
    // by then. The width stays adjustable.
    setFixedHeight(sizeHint().height());
}

void dialog_settings::closeEvent(QCloseEvent* event)
{
    combo_language->hidePopup();
    combo_templates->hidePopup();
    QDialog::closeEvent(event);
}

// Looks at the folder itself, not its subfolders, and returns an empty list for a folder that does
// not exist, so every built-in file is then offered.
QStringList dialog_settings::names_in_folder(const QString& folder, const QString& suffix)
{
    QStringList names;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.") + suffix}, QDir::Files);
    for (const QFileInfo& file : files)
        names.append(file.completeBaseName());
    return names;
}

// Puts the base name in the item's text and the resource path in its data; add_template needs both
// to build the copy's source and destination.
void dialog_settings::fill_template_combo()
{
    const QStringList held = names_in_folder(window_->location_color_chart, QStringLiteral("cct"));
    for (const QString& path : builtin_files_missing(template_resources, QStringLiteral("*.cct"), held))
        combo_templates->addItem(QFileInfo(path).baseName(), path);
}

void dialog_settings::add_template(int index)
{
    if (index < 0)
        return;
    const QString name = combo_templates->currentText();
    const QString source = combo_templates->itemData(index).toString();
    const QString destination = window_->location_color_chart + QStringLiteral("/%1.cct").arg(name);
    QString error;
    if (!copy_builtin_file(source, destination, chart_template_max_file_size, &error)) {
        // The three texts go into one arg call, which replaces the markers in a single pass, so a
        // "%2" inside a name or path is not taken for a marker.
        window_->report({lv::failure::level::warning, tr("Adding the Color Chart Template failed"),
                         tr("The Color Chart Template \"%1\" could not be added to\n%2\n\n%3")
                             .arg(name, QDir::toNativeSeparators(window_->location_color_chart), error)});
        // The item stays in the list after a failure, so the user can choose it again.
        combo_templates->setCurrentIndex(-1);
        return;
    }
    window_->color_chart_template_load();
    // The list is filled once, in the constructor, so the copied template is removed by hand.
    // Removing an item can select a neighbour, hence the cleared selection afterwards.
    combo_templates->removeItem(index);
    combo_templates->setCurrentIndex(-1);
}

// Copies one file under its full base name, dashes included, directly into the user's folder; a
// subfolder of the resource path is dropped. On failure the menu stays as it was.
void dialog_settings::add_reference_colors(const QString& path)
{
    const QString name = QFileInfo(path).baseName();
    const QString destination = window_->location_color_chart_saved_colors + QStringLiteral("/%1.ccsc").arg(name);
    QString error;
    if (!copy_builtin_file(path, destination, saved_colors_max_file_bytes, &error)) {
        window_->report({lv::failure::level::warning, tr("Adding the Reference Colors failed"),
                         tr("The Reference Colors \"%1\" could not be added to\n%2\n\n%3")
                             .arg(name, QDir::toNativeSeparators(window_->location_color_chart_saved_colors), error)});
        return;
    }
    window_->color_chart_saved_colors_load();
    // Rebuilding, rather than removing one action, also drops a submenu whose last entry was just
    // copied.
    update_menu();
}

void dialog_settings::update_menu()
{
    menu_reference_colors->clear();
    // Read from the disk on each rebuild, so a file copied a moment ago is no longer offered.
    const QStringList held = names_in_folder(window_->location_color_chart_saved_colors, QStringLiteral("ccsc"));
    // The open path through the menu tree: the root first, then one submenu for each leading part
    // of the previous entry.
    std::vector<QMenu*> stack{menu_reference_colors};
    QStringList previous;
    for (const QString& path : builtin_files_missing(reference_color_resources, QStringLiteral("*.ccsc"), held)) {
        const QStringList parts = QFileInfo(path).baseName().split(QLatin1Char('-'));
        // The last part becomes the action, the parts before it submenus: "A - B - C" gives A,
        // then B, with the action C.
        const int submenus = int(parts.size()) - 1;
        // Descend while the leading parts match those of the previous entry.
        int level = 0;
        while (level < submenus && level < int(previous.size()) - 1 && parts[level] == previous[level] &&
               level + 1 < int(stack.size()))
            ++level;
        // Drops the submenus the new entry does not share. After "A - B - C", the entry "A - D"
        // matches one level, so the root and A remain and D becomes an action in A.
        stack.resize(std::size_t(level) + 1);
        for (int i = level; i < submenus; ++i)
            stack.push_back(stack.back()->addMenu(parts[i].trimmed()));
        QAction* action = stack.back()->addAction(parts.last().trimmed());
        action->setShortcut(QKeySequence());
        // The path is captured by value because the list it comes from is gone once the loop ends,
        // long before the action is triggered.
        connect(action, &QAction::triggered, this, [this, path] { add_reference_colors(path); });
        previous = parts;
    }
}

// Runs for Ok only. The values go into the main window's settings first, and accept comes last, so
// whoever waits for the dialog finds them stored.
void dialog_settings::accept_settings()
{
    write_setting(*settings, settings_keys::settings_author, lineedit_author->text());
    write_setting(*settings, settings_keys::lang, combo_language->currentData().toString());
    write_setting(*settings, settings_keys::photoshop_transfer_full_res, checkbox_full_resolution->isChecked());
    // On the disk when the dialog closes, as a dialog of its own would have it.
    settings->sync();
    accept();
}
