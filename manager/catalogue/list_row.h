#pragma once
// The row of the catalogue's small lists (packages and services, suppliers): an icon, a bold title over a
// muted line, and a trailing view at the right. A click anywhere on a clickable row sends `clicked`.
// Rows sit in a card, with thin dividers between them (rowsCard).

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tavimo {

class ListRow : public QWidget {
    Q_OBJECT
public:
    ListRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing = nullptr,
            QWidget* parent = nullptr, bool clickable = true);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    bool m_clickable;
    bool m_hover = false;
};

// A card holding the rows one under another, divided by thin lines.
QWidget* rowsCard(const QList<QWidget*>& rows, QWidget* parent);

}  // namespace tavimo
