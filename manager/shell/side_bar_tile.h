#pragma once
// One list row at the foot of the side bar (notices, sync status, account): a leading mark (an icon with
// an optional count badge, or a small view such as a spinner or an avatar), a bold title, a dimmed
// subtitle cut with an ellipsis and an optional trailing mark. Drawn in white on the dark side bar.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <optional>

namespace tavimo {

class SideBarTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int leadingSize = 32;

    explicit SideBarTile(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return m_subtitle; }
    // The tooltip; a title or subtitle cut with "…" shows whole above it.
    void setHint(const QString& hint);
    // The leading icon (a Material Symbols name) in `colour`; clears a leading view.
    void setLeadingIcon(const QString& name, const QColor& colour, bool filled = false);
    QString leadingIcon() const { return m_icon; }
    QColor leadingColour() const { return m_iconColour; }
    // A small view in place of the icon; the tile takes it. Null clears it.
    void setLeadingView(QWidget* view);
    QWidget* leadingView() const { return m_leadingView; }
    // A count on the leading icon's corner; none hides it.
    void setBadge(std::optional<int> count);
    std::optional<int> badge() const { return m_badge; }
    void setTrailingIcon(const QString& name);
    // A tile that does nothing on a click shows no hover and the arrow pointer.
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    QRect leadingRect() const;

private:
    QString m_title;
    QString m_subtitle;
    QString m_hint;
    QString m_icon;
    QColor m_iconColour;
    bool m_filled = false;
    QPointer<QWidget> m_leadingView;
    std::optional<int> m_badge;
    QString m_trailing;
    bool m_clickable = true;
    bool m_hovered = false;
};

}  // namespace tavimo
