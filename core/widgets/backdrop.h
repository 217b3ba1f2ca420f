#pragma once
// The animated brand backdrop and the layer of floating salon objects over it.

#include "widgets/salon_art.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace tavimo {

class MotionClock;

// A slowly moving brand background: gradient, drifting glows, wavy ribbons, twinkling dots and a vignette,
// bright (pink to amber) or dark (deep plum). One loop takes `periodMs` (26 s in every use). Each frame is
// drawn once into a picture of the view's size and the view only copies that picture, so views over it
// repaint cheaply. Under reduce-motion it holds the frame at t = 0.3.
class TavimoBackdrop : public QWidget {
public:
    explicit TavimoBackdrop(bool light, QWidget* child = nullptr, QWidget* parent = nullptr, int periodMs = 26000);

    bool light() const { return m_light; }
    void setLight(bool light);
    // Rounded corners (0: a plain rectangle, drawn opaque).
    void setCornerRadius(qreal radius);
    // The view shown over the backdrop, stretched to its size; the backdrop takes ownership.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    MotionClock* clock() const { return m_clock; }
    // Re-reads the reduce-motion switch: stops at the still frame, or starts the loop from where it stands.
    void refreshMotion();
    // How many frames have been drawn (for tests and measurements).
    int framesDrawn() const { return m_frames; }

    // Draws the backdrop at loop value t into a W × H area at the painter's origin.
    static void paintFrame(QPainter& painter, QSizeF size, qreal t, bool light);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool event(QEvent*) override;

private:
    void renderFrame();

    bool m_light;
    QPointer<QWidget> m_child;
    MotionClock* m_clock;
    QImage m_frame;
    qreal m_frameT = -1;
    qreal m_t = 0;  // the clock's value at its last tick: the frame to show
    qreal m_radius = 0;
    int m_frames = 0;
};

// One floating object: top-left corner at (x, y) as fractions of the area, a square of `size`, its resting
// tilt, where in the bob loop it starts, how strongly it bobs, and its tint.
struct FloatPiece {
    SalonObject object;
    qreal x;
    qreal y;
    qreal size;
    qreal tilt;
    qreal phase;
    qreal amp;
    QColor color;
};

// Salon objects laid over an area: they fly in once (1600 ms) when first shown, then bob and tilt in a 9 s
// loop. Clicks pass through. Each piece's drawing is made once; frames only move and fade the pictures.
class SalonFloaters : public QWidget {
public:
    SalonFloaters(QList<FloatPiece> pieces, bool outline, qreal opacity, QWidget* parent = nullptr);

    // The sign-in and password screens: solid, opacity 1.
    static QList<FloatPiece> signInSet();
    // The large page header: outline, opacity 0.35.
    static QList<FloatPiece> headerSet();

    const QList<FloatPiece>& pieces() const { return m_pieces; }
    void setCornerRadius(qreal radius) { m_radius = radius; }
    MotionClock* enterClock() const { return m_enter; }
    MotionClock* loopClock() const { return m_loop; }
    void refreshMotion();

    // The entry of piece k of n at the enter clock's value v (0 before its interval, 1 after it).
    static qreal entry(int k, int n, qreal v);
    // Where piece `piece` (k of n) is drawn: its transform in the area and its opacity.
    static QTransform pieceTransform(const FloatPiece& piece, QSizeF area, qreal e, qreal loop);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool event(QEvent*) override;

private:
    QRegion pieceRegion() const;
    void repaintPieces();

    QList<FloatPiece> m_pieces;
    QRegion m_lastRegion;
    bool m_outline;
    qreal m_opacity;
    MotionClock* m_enter;
    MotionClock* m_loop;
    qreal m_radius = 0;
    QList<QPixmap> m_pictures;
    qreal m_pictureDpr = 0;
};

}  // namespace tavimo
