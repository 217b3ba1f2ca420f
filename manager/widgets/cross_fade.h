#pragma once
// An area that shows one view at a time. When another takes its place, the old one fades out underneath while
// the new one fades in above it; a view may also rise into place from a little below. Under reduced motion,
// or while hidden, the new view simply appears.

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
    QPointer<QWidget> m_leaving;
};

}  // namespace tavimo
