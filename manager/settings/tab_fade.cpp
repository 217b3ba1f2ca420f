/*
 * Swaps one view for another by running a single animation from 0 to 1 that sets both opacities.
 * show makes the new view current and the former one leaving, step applies each value, and finish
 * removes the leaving view. A change that needs no fade goes straight to finish.
 */
#include "manager/settings/tab_fade.h"

#include "platform/reduce_motion.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace tavimo {

namespace {

void setOpacity(QWidget* view, qreal opacity) {
    if (!view)
        return;
    // A view without an opacity effect is left as it is.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
        effect->setOpacity(opacity);
}

}  // namespace

TabFade::TabFade(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("settingsContent"));
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finish(); });
}

bool TabFade::animating() const { return m_animation->state() == QAbstractAnimation::Running; }

void TabFade::show(QWidget* view) {
    if (animating()) {
        // Stopping does not emit finished, so the running fade is completed by hand; otherwise its
        // leaving view would be overwritten below and never deleted.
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
    m_leaving->setGraphicsEffect(new QGraphicsOpacityEffect(m_leaving));
    view->setGraphicsEffect(new QGraphicsOpacityEffect(view));
    // Makes the new view transparent before the first tick, so it does not flash at full strength.
    step(0);
    m_animation->start();
}

void TabFade::step(qreal t) {
    setOpacity(m_current, t);
    setOpacity(m_leaving, 1 - t);
}

void TabFade::finish() {
    if (m_leaving) {
        m_leaving->hide();
        m_leaving->deleteLater();
        m_leaving = nullptr;
    }
    if (m_current) {
        // An effect renders the view off screen: drop it as soon as the fade ends.
        m_current->setGraphicsEffect(nullptr);
        m_current->setGeometry(rect());
    }
}

void TabFade::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_current)
        m_current->setGeometry(rect());
    if (m_leaving)
        m_leaving->setGeometry(rect());
}

}  // namespace tavimo
