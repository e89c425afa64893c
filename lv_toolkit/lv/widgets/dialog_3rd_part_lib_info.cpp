/*
 * Builds a credits window as a vertical list: an introduction, the Qt entry, then the entries the
 * caller adds. Add them before calling exec(), which fixes the window at the size the list then
 * needs.
 */
#include "lv/widgets/dialog_3rd_part_lib_info.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace lv {

dialog_3rd_part_lib_info::dialog_3rd_part_lib_info(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About 3rd party libraries"));
    setStyleSheet("QDialog{background-color:rgb(47,47,47); color:rgb(198,213,210);}");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 10, 20, 10);
    layout_->setSpacing(10);
    auto* intro = new QLabel(tr("%1 uses the following open source and/or 3rd party libraries:")
                                 .arg(QGuiApplication::applicationDisplayName()));
    intro->setStyleSheet("font-size:16px;");
    layout_->addWidget(intro);
    // The Qt actually loaded at run time, which may differ from the one the program was built against.
    add_library(QString("Qt ") + qVersion(),
                tr("This software dynamically links to Qt which is licensed under the LGPL license.") + "\n" +
                    tr("The source code for Qt SDK can be found at %1.").arg("https://download.qt.io/archive/qt/"));
}

// Entries appear in the order of the calls. The widgets start without a parent; adding the entry
// to the window's layout makes the dialog their parent and owner.
void dialog_3rd_part_lib_info::add_library(const QString& name, const QString& description, const QString& notice_path)
{
    auto* entry = new QVBoxLayout;
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(5);
    auto* name_label = new QLabel(name);
    name_label->setStyleSheet("font-size:14px; font-weight:bold;");
    entry->addWidget(name_label);
    auto* description_label = new QLabel(description);
    description_label->setStyleSheet("font-size:12px;");
    entry->addWidget(description_label);
    // An empty path, which is the default, leaves out the text box. A file that cannot be opened
    // still gets one, showing the path that failed.
    if (!notice_path.isEmpty()) {
        auto* notice = new QTextEdit;
        notice->setReadOnly(true);
        QFile file(notice_path);
        if (file.open(QIODevice::ReadOnly))
            notice->setPlainText(QString::fromUtf8(file.readAll()));
        else
            notice->setPlainText("Could not open license text resource at " + notice_path);
        entry->addWidget(notice);
    }
    layout_->addLayout(entry);
}

int dialog_3rd_part_lib_info::exec()
{
    // Measured here and not in the constructor, because each added entry changes the size hint.
    setFixedSize(sizeHint());
    return QDialog::exec();
}

} // namespace lv
