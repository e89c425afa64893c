#pragma once

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QParallelAnimationGroup>
#include <QScrollArea>
#include <QWidget>

namespace lv {

// A titled section whose body opens and closes with an animated height; the header toggle's check state is the
// open state.
class widget_fold : public QWidget
{
    Q_OBJECT
public:
    widget_fold(const QString& title, QAbstractButton* button = nullptr, int duration = 300, bool open = true,
                QWidget* parent = nullptr);

    void set_alternate_button_design();
    void set_content_layout(QLayout* layout);
    QHBoxLayout* get_fold_row_layout() const { return fold_row_layout; }
    void insert_into_header_before_stretch(QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void insert_into_header_after_stretch(QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    bool is_folded() const { return !button->isChecked(); }
    void set_folded(bool folded);

    QAbstractButton* button = nullptr;
    QParallelAnimationGroup animations;
    QScrollArea body;
    int duration = 300;
    bool initially_open = true;
    QHBoxLayout* fold_row_layout = nullptr;

public slots:
    void open();
    void close();
    void toggle();

signals:
    void opened();
    void closed();
    void state_changed(bool open);
};

} // namespace lv
