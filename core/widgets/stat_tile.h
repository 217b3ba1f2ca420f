#pragma once
// A statistic card: an optional icon chip and the label, the value (which comes in once when first shown)
// and an optional caption. Hovering raises it 3 px with an accent border and a soft accent shadow.
// An optional corner action is a small icon button at the top right (the label makes room for it):
//
//     tile->setAction(QStringLiteral("edit"), QStringLiteral("Edit target"), [this] { editTarget(); });

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;
class QToolButton;
class QVariantAnimation;

namespace tavimo {

class MotionClock;

class StatTile : public QWidget {
public:
    StatTile(const QString& label, const QString& value, const QString& caption = {}, const QString& icon = {},
             std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString label() const { return m_label; }
    QString value() const { return m_value; }
    QString caption() const { return m_caption; }
    QString icon() const { return m_icon; }
    QColor accent() const;  // the given accent or the theme's primary
    bool hovered() const { return m_hovered; }

    // Puts the corner action in (or replaces it): a 28 px icon button named `name` for screen readers and
    // its tooltip, calling `onClick`. An empty icon removes it.
    QToolButton* setAction(const QString& icon, const QString& name, std::function<void()> onClick);
    QToolButton* action() const { return m_action; }

    // The narrowest width at which the label stays on one line.
    int oneLineLabelWidth() const;
    // The narrowest width at which the tile shows everything whole: the label on its two lines with no
    // word broken or cut, and the value at its full size.
    int wholeWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool event(QEvent*) override;

private:
    struct Layout;
    Layout layoutFor(qreal width) const;
    void animateHover(bool on);
    void applyHover();
    void placeAction();
    void refreshActionIcon();

    QString m_label;
    QString m_value;
    QString m_caption;
    QString m_icon;
    std::optional<QColor> m_accent;
    bool m_hovered = false;
    qreal m_hover = 0;        // 0 at rest, 1 raised
    qreal m_valueIn = 0;      // the value's entrance, 0 to 1
    bool m_valueShown = false;
    QVariantAnimation* m_hoverAnimation;
    MotionClock* m_valueClock;
    QGraphicsDropShadowEffect* m_shadow = nullptr;
    QToolButton* m_action = nullptr;
    QString m_actionIcon;
};

}  // namespace tavimo
