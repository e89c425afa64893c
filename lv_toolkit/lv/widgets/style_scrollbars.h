#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

namespace lv {

// Gives a widget with scroll bars the toolkit's thin dark bars: an 11 px track with a round black handle.
template <typename T> void style_scrollbars(T* widget)
{
    if (!widget)
        return;
    QStyle* style = QStyleFactory::create("fusion");
    if (style)
        style->setParent(widget); // lives as long as the widget
    QScrollBar* vertical = widget->verticalScrollBar();
    QScrollBar* horizontal = widget->horizontalScrollBar();
    if (vertical) {
        if (style)
            vertical->setStyle(style);
        vertical->setStyleSheet(
            "QScrollBar:vertical {    border: none;    background-color:rgb(47,47,47);    width:11px;        margin: "
            "0px 0px 0px 0px;}QScrollBar::handle:vertical {    border: 1px solid black;    border-radius: 5px;    "
            "background: rgb(0,0,0);    min-height: 20px;}QScrollBar::add-line:vertical {    background: black;    "
            "height: 0px;    subcontrol-position: bottom;    subcontrol-origin: margin;}QScrollBar::sub-line:vertical "
            "{    background: black;    height: 0px;    subcontrol-position: top;    subcontrol-origin: margin;}");
    }
    if (horizontal) {
        if (style)
            horizontal->setStyle(style);
        horizontal->setStyleSheet(
            "QScrollBar:horizontal {    border: none;    background-color:rgb(47,47,47);    height:11px;        "
            "margin: 0px 0px 0px 0px;}QScrollBar::handle:horizontal {    border: 1px solid black;    border-radius: "
            "5px;    background: rgb(0,0,0);    min-width: 20px;}QScrollBar::add-line:horizontal {    background: "
            "black;    width: 0px;    subcontrol-position: left;    subcontrol-origin: "
            "margin;}QScrollBar::sub-line:horizontal {    background: black;    width: 0px;    subcontrol-position: "
            "right;    subcontrol-origin: margin;}");
    }
}

} // namespace lv
