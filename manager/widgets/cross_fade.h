#pragma once
// An area that shows one view at a time. When another takes its place, the new view is put in its place at
// once and a picture of the old one fades out above it, the new view rising into place from a little below
// when asked; under reduced motion, or while hidden, the new view simply appears. The old picture is what
// the window last painted of the area, so the switch paints nothing again; the new view is drawn from one
// picture of it until the fade is over, and takes input in its place from the start.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace tavimo {

class CrossFade : public QWidget {
    Q_OBJECT

public:
    struct Motion {
        int durationMs = 260;
        bool easeOut = false;        // the incoming view's opacity and rise follow an ease-out cubic; else linear
        qreal riseFraction = 0;      // how far below (as a fraction of the height) the incoming view starts
    };

    explicit CrossFade(Motion motion, QWidget* parent = nullptr);

    // Shows `view` (taking it over) in place of the current one, which is deleted once it has faded out.
    void show(QWidget* view);
    QWidget* current() const { return m_current; }
    bool animating() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(qreal t);
    void finish();

    Motion m_motion;
    QVariantAnimation* m_animation;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_leaving;  // hidden; deleted once the fade is over
    QPointer<QWidget> m_picture;  // the fade as drawn, above the new view
};

}  // namespace tavimo
