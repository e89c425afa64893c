/*
 * Gives the base combo box a different look by setting one constant style sheet, and passes the
 * wheel option on to the base class.
 */
#include "lv/widgets/combobox_flat.h"

namespace lv {

// The one sheet also covers the popup list, the tooltip and the vertical scroll bar. Zero-height
// line rules remove the scroll bar's end buttons, and the minimum height keeps its handle at 20 px
// or more in a long list.
const char* const combobox_flat::flat_sheet =
    "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,"
    "210,200);font-size:12px;background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(160,160,160);}"
    "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;selection-background-color:rgb(200,210,"
    "200);background-color:rgb(36,36,36);border:none;selection-color:#000;color:rgb(198,213,210);}QComboBox "
    "QAbstractItemView::item{padding-left:0.5em;}QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,"
    "210,200);border:none;}QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}QToolTip{border:1px "
    "solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}QScrollBar:vertical{border: none; "
    "background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }QScrollBar::handle:vertical{border: 1px "
    "solid black; border-radius: 5px; background: rgb(0,0,0); min-height: 20px;}QScrollBar::add-line:vertical{"
    "background: black; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
    "margin;}QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top; "
    "subcontrol-origin: margin;}";

combobox_flat::combobox_flat(bool ignore_wheel, QWidget* parent) : combobox(ignore_wheel, parent)
{
    // Runs after the base constructor, so this sheet replaces one set there.
    setStyleSheet(flat_sheet);
}

} // namespace lv
