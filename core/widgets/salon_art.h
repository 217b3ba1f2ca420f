#pragma once
// The small decorative drawings of salon tools, made in code at any size: solid (gradients, a soft shadow
// and a gloss, tinted by one colour) or outline (white line art).

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace tavimo {

enum class SalonObject { Scissors, Comb, Dryer, Polish, Lipstick, Mirror, Brush, Spray, Sparkle };

// Draws `object` centred in a box of `size` at the painter's origin, scaled by min(w, h) / 100 from its
// 100 × 100 unit drawing. The painter's state is restored afterwards; nothing is clipped.
// The solid sparkle is cream whatever the colour (it sits on coloured headers and gradients); with
// `tintSparkle` it takes the colour instead: the same star, light at its centre and `colour` at its points.
void paintSalonObject(QPainter& painter, QSizeF size, SalonObject object, bool outline, const QColor& colour,
                      bool tintSparkle = false);

// The drawing as a picture of size × size logical pixels at a pixel ratio, with a margin of `margin`
// pixels on every side for the soft shadows that spill out of the box.
QPixmap renderSalonObject(SalonObject object, qreal size, const QColor& colour, bool outline, qreal devicePixelRatio,
                          int margin = 0, bool tintSparkle = false);

// One object in a square of `size` logical pixels. The drawing is kept in a picture of its own and drawn
// again only when the object, the colour, the style or the size changes.
class SalonObjectView : public QWidget {
public:
    SalonObjectView(SalonObject object, qreal size, const QColor& colour, bool outline = false,
                    QWidget* parent = nullptr);

    SalonObject object() const { return m_object; }
    QColor colour() const { return m_colour; }
    bool outline() const { return m_outline; }
    qreal objectSize() const { return m_size; }

    void setObject(SalonObject object);
    void setColour(const QColor& colour);
    void setOutline(bool outline);
    void setObjectSize(qreal size);
    // A solid sparkle in the view's colour rather than cream (see paintSalonObject).
    void setTintedSparkle(bool tinted);

    QSize sizeHint() const override;
    // How many times the drawing was made (the picture rebuilt); views around it only move the picture.
    int renderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void invalidate();

    SalonObject m_object;
    bool m_tintedSparkle = false;
    qreal m_size;
    QColor m_colour;
    bool m_outline;
    QPixmap m_layer;
    int m_renders = 0;
};

}  // namespace tavimo
