#include "main_window/dialog_saving.h"

#include "lv/widgets/layout.h"
#include "lv/widgets/property.h"

#include <QLabel>

dialog_saving::dialog_saving(QWidget* parent) : QDialog(parent)
{
    setStyleSheet(
        QStringLiteral("background-color:rgb(47,47,47);color:rgb(198,213,210);border-color:rgb(99,99,99);font:12px;"));
    resize(285, 70);
    setMinimumSize(285, 70);
    setMaximumSize(285, 70);
    auto* outer = new lv::qt::layout(this, 1, false);
    auto* inner = new lv::qt::layout(1, false);
    outer->add(inner, lv::qt::property::margin(10, 10, 15, 10));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setSizeGripEnabled(false);
    setWindowTitle(tr("Saving..."));
    auto* label = new QLabel(tr("Saving... please wait..."));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    inner->add(label, lv::qt::property::style_sheet = QStringLiteral("font-size:14px;"));
    show();
}
