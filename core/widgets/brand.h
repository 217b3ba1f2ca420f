#pragma once
// The brand views: the mark and the word mark, the full loader, the small spinner, the main call-to-action
// button on the brand gradient, and the fade-and-slide entrance of cards and rows. Each owns at most one or
// two animation clocks, which tick only while the view can be seen and stand still under reduce-motion.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace tavimo {

class MotionClock;

// A font of `px` logical pixels, fractional sizes kept.
void setPixelSizeF(QFont& font, qreal px);

// The mark as a square picture of size × size. "mark_white.png" when white; else "mark_dark.png" in a
// dark theme and "mark.png" in a light one. Accessible name "Tavimo".
class TavimoLogo : public QWidget {
public:
    explicit TavimoLogo(qreal size = 40, bool white = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool white() const { return m_white; }
    // The picture's file name this view shows in its current theme.
    QString fileName() const;
    // Draws the mark picture into `rect` (the vector mark when the picture is missing).
    static void paintMark(QPainter& painter, const QRectF& rect, bool white, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_size;
    bool m_white;
};

// The mark and, beside it, "TAVIMO" over the subtitle in capitals. `light`: drawn on a dark background.
class TavimoWordmark : public QWidget {
public:
    explicit TavimoWordmark(qreal size = 20, const QString& subtitle = QStringLiteral("Manager"), bool light = false,
                            QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont nameFont() const;
    QFont subtitleFont() const;
    qreal m_size;
    QString m_subtitle;
    bool m_light;
};

// The full loader: a turning gradient ring, the pulsing mark and snipping scissors; 1400 ms loop.
// Accessible name "Loading". The view is larger than `size` so the scissors fit; the loader is centred.
class TavimoLoader : public QWidget {
public:
    explicit TavimoLoader(qreal size = 64, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    MotionClock* clock() const { return m_clock; }
    // Paints the frame at clock value t with the loader's box at `box`.
    static void paintFrame(QPainter& painter, const QRectF& box, qreal t, const QColor& track, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    qreal m_size;
    MotionClock* m_clock;
};

// The small spinner: a 270° arc turning once per 900 ms, in `colour` or on the brand sweep.
class TavimoSpinner : public QWidget {
public:
    explicit TavimoSpinner(qreal size = 20, std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    MotionClock* clock() const { return m_clock; }
    static qreal strokeWidth(qreal size) { return qMax(0.13 * size, 2.0); }
    static void paintFrame(QPainter& painter, const QRectF& box, qreal t, std::optional<QColor> colour);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    qreal m_size;
    std::optional<QColor> m_colour;
    MotionClock* m_clock;
};

// The main call to action on the brand gradient. While loading it shows only a white spinner, takes no
// presses and shows the arrow pointer. The view keeps room around the button for its shadow.
class GradientButton : public QAbstractButton {
public:
    explicit GradientButton(const QString& label, QWidget* parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setIconName(const QString& name);  // a Material Symbols glyph, empty for none
    QString iconName() const { return m_iconName; }
    void setExpand(bool expand);  // take the full width offered
    bool expands() const { return m_expand; }
    void setButtonHeight(int height);
    int buttonHeight() const { return m_height; }
    bool sheenRunning() const;
    // 0.97 while a press is held on the button, else 1 (animated in between).
    qreal pressScale() const { return m_scale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The painted button inside the view (the rest is room for the shadow).
    QRectF bodyRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animatePress(bool down);
    void updateCursor();

    bool m_loading = false;
    bool m_painted = false;  // a frame has shown the button (its shadow is made from then on)
    bool m_expand = false;
    int m_height = 52;
    QString m_iconName;
    qreal m_scale = 1.0;
    MotionClock* m_sheen;
    QVariantAnimation* m_press;
    TavimoSpinner* m_spinner;
};

// Fades the child in while it rises 18 px into place, once, 520 ms after `delayMs` from first show.
// Under reduce-motion, and when it lies out of sight (hidden, or outside its scroll area) as its turn
// comes, the child shows finished at once. The child sits in the entrance's layout; the fade
// and slide are painted by a graphics effect that is dropped when the entrance is done.
class Entrance : public QWidget {
public:
    explicit Entrance(QWidget* child, int delayMs = 0, QWidget* parent = nullptr);
    // The entrance of the index-th item of a list: delay min(index, 12) × 45 ms.
    static Entrance* indexed(int index, QWidget* child, QWidget* parent = nullptr);
    static int delayForIndex(int index) { return qBound(0, index, 12) * 45; }

    QWidget* child() const { return m_child; }
    int delay() const { return m_delay; }
    // 0 before the clock starts, 1 once finished.
    qreal progress() const { return m_value; }
    bool started() const { return m_started; }
    bool finished() const { return m_finished; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void begin();
    void apply(qreal v);
    void drawnUnseen();
    void finish();

    QPointer<QWidget> m_child;
    int m_delay;
    bool m_shown = false;
    bool m_started = false;
    bool m_finished = false;
    qreal m_value = 0;
    QTimer* m_delayTimer = nullptr;
    MotionClock* m_clock = nullptr;
    class FadeSlide* m_effect = nullptr;
};

}  // namespace tavimo
