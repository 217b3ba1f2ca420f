#pragma once
// An area that shows one view at a time. When another takes its place, the old one fades out underneath while
// the new one fades in above it; a view may also rise into place from a little below. Under reduced motion,
// or while hidden, the new view simply appears. The old view fades out as a picture of how it was left (it is
// hidden at once): views inside it that draw through an effect of their own (an entrance still running, a
// drop shadow) cannot be drawn inside another effect, which Qt paints with a painter that is not active.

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
    QPointer<QWidget> m_leaving;         // hidden; deleted once the fade is over
    QPointer<QWidget> m_leavingPicture;  // what it showed, fading out under the new view
};

}  // namespace tavimo
