#include "manager/widgets/cross_fade.h"

#include "manager/widgets/screen_picture.h"

#include "platform/reduce_motion.h"
#include "widgets/paint_util.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tavimo {

namespace {

// The fade as it is drawn: the new view's picture (once it has one) at its rise, the old view's picture
// over it at an opacity. It takes no input, so clicks reach the new view beneath it, which does not paint
// until the fade is over: one picture of it instead of a paint of the whole view every frame.
class FadePicture : public QWidget {
public:
    FadePicture(QPixmap leaving, QWidget* parent) : QWidget(parent), m_leaving(std::move(leaving)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    bool hasIncoming() const { return !m_incoming.isNull(); }
    void setIncoming(QPixmap incoming) {
        m_incoming = std::move(incoming);
        update();
    }
    void setState(qreal leavingOpacity, int rise) {
        if (leavingOpacity == m_opacity && rise == m_rise)
            return;
        m_opacity = leavingOpacity;
        m_rise = rise;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!m_incoming.isNull())
            p.drawPixmap(0, m_rise, m_incoming);
        if (m_opacity <= 0)
            return;
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_leaving);
    }

private:
    QPixmap m_leaving;
    QPixmap m_incoming;
    qreal m_opacity = 1;
    int m_rise = 0;
};

}  // namespace

CrossFade::CrossFade(Motion motion, QWidget* parent)
    : QWidget(parent), m_motion(motion), m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(m_motion.durationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finish(); });
}

bool CrossFade::animating() const { return m_animation->state() == QAbstractAnimation::Running; }

void CrossFade::show(QWidget* view) {
    if (!view || view == m_current)
        return;
    if (animating()) {
        m_animation->stop();
        finish();
    }
    m_leaving = m_current;
    const bool fade = m_leaving && !ReduceMotion::enabled() && isVisible();
    // Taken before the new view is shown: the screen as it is, also halfway through an earlier fade.
    const QPixmap picture = fade ? pictureOnScreen(this, rect()) : QPixmap();
    m_current = view;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    view->raise();
    if (picture.isNull()) {
        finish();
        return;
    }
    m_leaving->hide();
    // Until the fade is over the new view is drawn from a picture, taken on the first step so that the
    // click's turn only builds it.
    view->setUpdatesEnabled(false);
    auto* cover = new FadePicture(picture, this);
    cover->setGeometry(rect());
    cover->show();
    cover->raise();
    m_picture = cover;
    step(0);
    m_animation->start();
}

void CrossFade::step(qreal t) {
    auto* picture = static_cast<FadePicture*>(m_picture.data());
    if (!picture || !m_current)
        return;
    if (t > 0 && !picture->hasIncoming()) {
        // Painted as it stands now; what it shows later, it shows once the fade is over.
        m_current->setUpdatesEnabled(true);
        picture->setIncoming(m_current->grab());
        m_current->setUpdatesEnabled(false);
    }
    const qreal in = m_motion.easeOut ? paint::easeOutCubic(t) : t;
    const int rise = qRound((1 - in) * m_motion.riseFraction * height());
    // Only the picture rises; the view itself stands in its place from the start and takes clicks there.
    picture->setState(1 - in, rise);
}

void CrossFade::finish() {
    if (m_picture) {
        m_picture->hide();
        m_picture->deleteLater();
        m_picture = nullptr;
    }
    if (m_leaving) {
        m_leaving->hide();
        m_leaving->deleteLater();
        m_leaving = nullptr;
    }
    if (m_current) {
        m_current->setGeometry(rect());
        m_current->setUpdatesEnabled(true);  // paints it whole, as it is now
    }
}

void CrossFade::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pictures are of the old size: a fade under way ends, and the new view lays itself out afresh.
    if (animating()) {
        m_animation->stop();
        finish();
    } else if (m_current) {
        m_current->setGeometry(rect());
    }
}

}  // namespace tavimo
