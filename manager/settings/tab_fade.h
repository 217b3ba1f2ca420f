#pragma once
// The content area of the settings page: shows one view at a time and, when another takes its place, fades
// the old one out and the new one in together over 260 ms on a linear curve (no movement).

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace tavimo {

class TabFade : public QWidget {
    Q_OBJECT

public:
    explicit TabFade(QWidget* parent = nullptr);

    // Shows `view` (taking it over) in place of the current one, which goes once it has faded out.
    void show(QWidget* view);
    QWidget* current() const { return m_current; }
    bool animating() const;

    static constexpr int durationMs = 260;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(qreal t);
    void finish();

    QVariantAnimation* m_animation;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_leaving;
};

}  // namespace tavimo
