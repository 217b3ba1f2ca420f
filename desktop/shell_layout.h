#pragma once
// The layout of the signed-in window: a dark side bar on the left and the page on a rounded card that
// floats on the window colour, plus the side bar's building blocks (group headings, navigation entries
// with their shortcut hints, translucent cards). They hold no business data; the shell fills them.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace tavimo {

// A heading of the side bar's navigation: the title in small, bold, widely spaced capitals, dimmed.
class SideNavGroup : public QWidget {
    Q_OBJECT
public:
    explicit SideNavGroup(QString title, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_title;
};

// One navigation entry: icon, label (one line, elided) and an optional hint at the right end that shows
// only while the entry is hovered or selected. Changes of look ease over 160 ms (at once under reduce
// motion). A click emits clicked().
class SideNavItem : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int rowHeight = 38;
    static constexpr int animationMs = 160;

    SideNavItem(QString icon, QString selectedIcon, QString label, bool selected, std::optional<QString> hint = {},
                QWidget* parent = nullptr);

    QString label() const { return m_label; }
    std::optional<QString> hint() const { return m_hint; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    // True when the hint is drawn now (given, and the entry hovered or selected).
    bool hintShown() const { return m_hint && (m_hovered || m_selected); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void animateTo(qreal hover, qreal selected);

    QString m_icon;
    QString m_selectedIcon;
    QString m_label;
    std::optional<QString> m_hint;
    bool m_selected = false;
    bool m_hovered = false;
    // The drawn look, eased towards the flags: 0 = at rest, 1 = hovered / selected.
    qreal m_hoverLook = 0;
    qreal m_selectedLook = 0;
    qreal m_fromHover = 0;
    qreal m_fromSelected = 0;
    QVariantAnimation* m_animation;
};

// A faintly lighter translucent card that groups controls inside the side bar. Fill body() with the
// content; `padding` is the space around it.
class ChromeCard : public QFrame {
    Q_OBJECT
public:
    explicit ChromeCard(int padding, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* m_body;
};

// The side bar and the page card side by side on the window colour. The side bar is always drawn with the
// dark theme around the brand colour (the default brand for none), so it stays dark in the light theme
// too; the page card takes the theme of the scope the layout sits in.
class DesktopShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardRadius = 18;

    // Takes both widgets; `sideBar` is laid out at `sideBarWidth` logical pixels.
    DesktopShell(QWidget* sideBar, QWidget* page, int sideBarWidth, std::optional<QColor> brand,
                 QWidget* parent = nullptr);

    void setBrand(std::optional<QColor> brand);
    std::optional<QColor> brand() const { return m_brand; }
    QWidget* sideBar() const { return m_sideBar; }
    QWidget* pageCard() const { return m_card; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class PageCardCorners;
    void applySideBarTheme();
    void place();
    QRect cardRect() const;
    // The window colour and the card's shadow as they lie under the card, for the rounded corners.
    void paintBackdrop(QPainter& painter, const QPoint& origin) const;

    QWidget* m_sideBar;
    QWidget* m_card;
    QWidget* m_corners;
    bool m_shadowDue = false;  // the card's blurred shadow is made from the second frame on
    int m_sideBarWidth;
    std::optional<QColor> m_brand;
    bool m_themed = false;
};

}  // namespace tavimo
