#include "manager/widgets/cross_fade.h"

#include "platform/heap.h"
#include "platform/reduce_motion.h"
#include "widgets/paint_util.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace tavimo {

namespace {

void setOpacity(QWidget* view, qreal opacity) {
    if (!view)
        return;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
        effect->setOpacity(opacity);
}

// A picture of the view that leaves, drawn at an opacity; it takes no input.
class LeavingPicture : public QWidget {
public:
    LeavingPicture(QPixmap picture, QWidget* parent) : QWidget(parent), m_picture(std::move(picture)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(qreal opacity) {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_opacity <= 0)
            return;
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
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
    m_current = view;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    view->raise();
    if (!m_leaving || ReduceMotion::enabled() || !isVisible()) {
        finish();
        return;
    }
    auto* picture = new LeavingPicture(m_leaving->grab(), this);
    picture->setGeometry(m_leaving->geometry());
    picture->show();
    picture->stackUnder(view);
    m_leavingPicture = picture;
    m_leaving->hide();
    auto* in = new QGraphicsOpacityEffect(view);
    in->setOpacity(0);
    view->setGraphicsEffect(in);
    step(0);
    m_animation->start();
}

void CrossFade::step(qreal t) {
    const qreal in = m_motion.easeOut ? paint::easeOutCubic(t) : t;
    setOpacity(m_current, in);
    if (m_current && m_motion.riseFraction > 0)
        m_current->move(0, qRound((1 - in) * m_motion.riseFraction * height()));
    if (auto* picture = static_cast<LeavingPicture*>(m_leavingPicture.data()))
        picture->setOpacity(1 - t);
}

void CrossFade::finish() {
    if (m_leavingPicture) {
        m_leavingPicture->hide();
        m_leavingPicture->deleteLater();
        m_leavingPicture = nullptr;
    }
    if (m_leaving) {
        m_leaving->hide();
        m_leaving->deleteLater();
        m_leaving = nullptr;
        trimHeapWhenSettled();  // the view that left and its picture: freed memory the heap may give back
    }
    if (m_current) {
        // An effect renders the view off screen: drop it as soon as the view stands still.
        m_current->setGraphicsEffect(nullptr);
        m_current->setGeometry(rect());
    }
}

void CrossFade::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_current && !animating())
        m_current->setGeometry(rect());
    else if (m_current)
        m_current->resize(size());  // keep the rise offset of a view that is still moving into place
    if (m_leaving)
        m_leaving->setGeometry(rect());
    if (m_leavingPicture)
        m_leavingPicture->setGeometry(rect());
}

}  // namespace tavimo
