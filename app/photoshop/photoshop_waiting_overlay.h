#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace lv {

// Dims the whole parent window while a Photoshop transfer blocks the GUI thread: a large upper text
// followed by up to three animated dots, and a smaller lower text under the middle.
class photoshop_waiting_overlay : public QWidget
{
    Q_OBJECT

public:
    // Hides the overlay when the last shared holder lets go; a null overlay is left alone.
    class auto_hider
    {
    public:
        explicit auto_hider(QWidget* overlay) : overlay_(overlay) {}
        ~auto_hider()
        {
            if (overlay_)
                overlay_->hide();
        }
        auto_hider(const auto_hider&) = delete;
        auto_hider& operator=(const auto_hider&) = delete;

    private:
        QPointer<QWidget> overlay_;
    };

    // Where the three texts go on an overlay of the size, for an upper text of that width in
    // the large font.
    struct text_layout
    {
        QRect top;
        QRect dots;
        QRect bottom;
    };
    static text_layout layout_for(QSize size, int top_text_width);

    static constexpr int dot_interval_ms = 450;

    photoshop_waiting_overlay(bool animation, QWidget* parent);

    void set_text_top(const QString& text);
    void set_text_bot(const QString& text);

    const QString& text_top() const { return text_top_; }
    const QString& text_bot() const { return text_bot_; }
    const QString& dots() const { return dots_; }
    bool animating() const { return timer_.isActive(); }

    // The timer's step: shows the next count of dots (none to three) after the upper text.
    void step_dots();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QFont large_font() const;

    QString text_top_;
    QString text_bot_;
    QString dots_;
    QTimer timer_;
    bool animation_;
    int dot_count_ = 0;
};

} // namespace lv
