// Shows every dark toolkit widget in one window. With --screenshot FILE it saves the window after it has been
// laid out and quits (run under Xvfb, and with QT_SCALE_FACTOR=2 for the 2x look).
#include "lv/widgets/button.h"
#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/button_dark_round.h"
#include "lv/widgets/button_html.h"
#include "lv/widgets/button_toggle.h"
#include "lv/widgets/checkbox.h"
#include "lv/widgets/checkbox_flat.h"
#include "lv/widgets/clickable_label.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/combobox_flat.h"
#include "lv/widgets/dial.h"
#include "lv/widgets/dial_text.h"
#include "lv/widgets/fader_long_round.h"
#include "lv/widgets/fader_normal_vertical_texts.h"
#include "lv/widgets/fader_small.h"
#include "lv/widgets/label.h"
#include "lv/widgets/layout.h"
#include "lv/widgets/lineedit.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/qt_hybrid.h"
#include "lv/widgets/radio.h"
#include "lv/widgets/textedit.h"
#include "lv/widgets/widget_fold.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

namespace p = lv::qt::property;

namespace {

QWidget* buttons_column()
{
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->addWidget(new lv::button_dark("Dark button"));
    auto* checked = new lv::button_dark("Checked");
    checked->setCheckable(true);
    checked->setChecked(true);
    box->addWidget(checked);
    auto* header = new lv::button_dark("Header type");
    header->set_type("header");
    box->addWidget(header);
    auto* coloured = new lv::button_dark("Custom text colour");
    coloured->set_text_color(lv::pixel_argb(0xFFE0A060));
    box->addWidget(coloured);
    auto* disabled = new lv::button_dark("Disabled");
    disabled->setEnabled(false);
    box->addWidget(disabled);
    auto* icons = new QHBoxLayout;
    for (const char* path : {":/images/icon_load.png", ":/images/icon_save.png", ":/images/icon_paste.png",
                             ":/images/icon_eye_active.png", ":/images/icon_arrow_left.png"}) {
        auto* icon_button = new lv::button_dark;
        icon_button->setFixedSize(23, 22);
        icon_button->set_icon(path);
        icons->addWidget(icon_button);
    }
    box->addLayout(icons);
    auto* flat = new lv::button_dark_flat("Flat button");
    box->addWidget(flat);
    auto* flat_checked = new lv::button_dark_flat("Flat checked");
    flat_checked->setCheckable(true);
    flat_checked->setChecked(true);
    box->addWidget(flat_checked);
    box->addWidget(new lv::button_dark_round("Round button"));
    auto* custom = new lv::button_custom("custom");
    custom->setFixedHeight(22);
    custom->paint_callback = [custom](QPainter& painter) {
        painter.setPen(QColor(146, 152, 148));
        painter.drawText(custom->rect(), Qt::AlignCenter, "Custom painted");
    };
    box->addWidget(custom);
    auto* drop_down = new lv::button_combobox("Drop-down", 160, 80, nullptr);
    drop_down->setFixedHeight(22);
    drop_down->paint_callback = [drop_down](QPainter& painter) {
        painter.setPen(QColor(198, 213, 210));
        painter.drawText(drop_down->rect(), Qt::AlignCenter, drop_down->title + "  \u25BE");
    };
    box->addWidget(drop_down);
    box->addWidget(new lv::button("Flashing button"));
    box->addWidget(new lv::button_html("<span style='color:#c6d5d2'>HTML <b>button</b></span>"));
    auto group = std::make_shared<lv::button_toggle::group_type>();
    auto* toggles = new QHBoxLayout;
    for (const char* text : {"One", "Two", "Three"})
        toggles->addWidget(new lv::button_toggle(text, group, true));
    group->front()->setChecked(true);
    box->addLayout(toggles);
    box->addStretch();
    return column;
}

QWidget* controls_column()
{
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->addWidget(new lv::label("Plain label"));
    box->addWidget(new lv::clickable_label("Clickable label (hover)", true));
    box->addWidget(new lv::checkbox("Check box", nullptr, true));
    box->addWidget(new lv::checkbox("Check box unchecked"));
    auto* disabled_check = new lv::checkbox("Disabled check box", nullptr, true);
    disabled_check->setEnabled(false);
    box->addWidget(disabled_check);
    auto* swatch = new lv::checkbox("Swatch check box");
    swatch->init(4, QColor(200, 60, 60), "", "", QColor(198, 213, 210));
    box->addWidget(swatch);
    box->addWidget(new lv::checkbox_flat("Flat check box", nullptr, true));
    box->addWidget(new lv::checkbox_flat("Flat check box off"));
    auto* radio_a = new lv::radio("Radio one");
    radio_a->setChecked(true);
    box->addWidget(radio_a);
    box->addWidget(new lv::radio("Radio two"));
    auto* combo = new lv::combobox(true);
    combo->addItems({"Combo box", "Second entry", "Third entry"});
    box->addWidget(combo);
    auto* flat_combo = new lv::combobox_flat(true);
    flat_combo->addItems({"Flat combo box", "Second entry"});
    box->addWidget(flat_combo);
    box->addWidget(new lv::lineedit("Line edit"));
    auto* red = new lv::lineedit("Line edit, red border");
    red->border_colour = QColor(200, 0, 0);
    red->update_style();
    box->addWidget(red);
    auto* text = new lv::textedit;
    text->setPlainText("Text edit with thin scroll bars.\n\n\n\n\n\n\n\n\nEnd.");
    text->setFixedHeight(70);
    box->addWidget(text);
    box->addStretch();
    return column;
}

QWidget* faders_column()
{
    auto* column = new QWidget;
    auto* box = new QVBoxLayout(column);
    box->addWidget(new lv::fader_long_round(false, "Black Point: %1", 0, 0, 254, 16, 0, 0, 0));
    box->addWidget(new lv::fader_long_round(false, "Gamma: %1", 2, -1000, 1000, 300, 0.5f, 1.0f, 1.5f));
    box->addWidget(new lv::fader_long_round(false, QString(), 0, 0, 100, 70, 0, 0, 0));
    auto* smalls = new QHBoxLayout;
    smalls->addWidget(new lv::fader_small(false, 0, 100, 30));
    auto* small_disabled = new lv::fader_small(false, 0, 100, 70);
    small_disabled->setEnabled(false);
    smalls->addWidget(small_disabled);
    smalls->addStretch();
    box->addLayout(smalls);
    auto* row = new QHBoxLayout;
    row->addWidget(new lv::fader_normal_vertical_texts(0, 100, 50, false, true, "+", "-"));
    row->addWidget(new lv::fader_normal_vertical_texts(0, 100, 80, false, false, "", ""));
    auto* dial_box = new QVBoxLayout;
    auto* dial = new lv::dial(0, 2, 1.4);
    dial->setFixedSize(33, 40);
    auto* dial_text = new lv::dial_text(0, 2, "%1");
    dial_text->setFixedWidth(50);
    dial->set_line_edit(dial_text);
    dial->setValue_float(1.2f);
    dial_box->addWidget(dial);
    dial_box->addWidget(dial_text);
    dial_box->addStretch();
    row->addLayout(dial_box);
    // A grid panel laid out declaratively.
    auto* grid_host = new QWidget;
    grid_host->setFixedSize(150, 120);
    auto* grid = new lv::qt::layout(grid_host, 2, false);
    grid->add(new QLabel("Grid"), p::row_height = 20, p::column_width = 50);
    grid->add(new lv::lineedit("cell"), p::margin(2));
    grid->add(new lv::button_dark("Spanning"), p::column_span = 2, p::margin(4));
    grid->add(new QLabel("auto"));
    grid->add(new lv::checkbox("x"));
    row->addWidget(new lv::panel(grid_host));
    row->addStretch();
    box->addLayout(row);
    auto* hybrid = new qt_hybrid;
    hybrid->setFixedHeight(24);
    hybrid->paint_handlers[0].with_argument = [hybrid](QPainter& painter) {
        painter.setPen(QColor(146, 152, 148));
        painter.drawText(hybrid->rect(), Qt::AlignCenter, "ordered-handler widget");
    };
    box->addWidget(hybrid);

    auto* fold = new lv::widget_fold("Fold panel", nullptr, 300, true);
    fold->set_alternate_button_design();
    auto* fold_content = new QVBoxLayout;
    fold_content->addWidget(new lv::checkbox("Inside the fold", nullptr, true));
    fold_content->addWidget(new lv::fader_long_round(false, "Strength: %1", 0, 0, 100, 40, 0, 0, 0));
    fold->insert_into_header_after_stretch(new lv::button_dark_flat("Reset"));
    fold->set_content_layout(fold_content);
    box->addWidget(fold);
    box->addStretch();
    return column;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program's windows are dark; plain Qt parts (viewports, plain buttons) take this palette.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(47, 47, 47));
    palette.setColor(QPalette::Base, QColor(38, 38, 38));
    palette.setColor(QPalette::Button, QColor(47, 47, 47));
    palette.setColor(QPalette::WindowText, QColor(198, 213, 210));
    palette.setColor(QPalette::Text, QColor(198, 213, 210));
    palette.setColor(QPalette::ButtonText, QColor(198, 213, 210));
    app.setPalette(palette);
    QString screenshot;
    const QStringList arguments = app.arguments();
    const int at = arguments.indexOf("--screenshot");
    if (at >= 0 && at + 1 < arguments.size())
        screenshot = arguments.at(at + 1);

    QWidget window;
    window.setWindowTitle("Tonequill widget gallery");
    window.setStyleSheet("QWidget#gallery{background-color:rgb(47,47,47);} QLabel{color:rgb(198,213,210);}");
    window.setObjectName("gallery");
    auto* columns = new QHBoxLayout(&window);
    columns->addWidget(buttons_column());
    columns->addWidget(controls_column());
    columns->addWidget(faders_column());
    window.resize(900, 560);
    window.show();

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(800, &window, [&window, screenshot] {
            window.grab().save(screenshot);
            QApplication::quit();
        });
    }
    return app.exec();
}
