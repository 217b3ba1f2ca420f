#pragma once
// A rounded box filled with one colour (a note, a waiting card machine charge, a customer's loyalty, a
// review's reply): the tinted boxes of the bill views and the reviews, with no border or text of their own.

#include <QColor>
#include <QWidget>

namespace tavimo {

class TintBox : public QWidget {
public:
    explicit TintBox(QColor fill, QWidget* parent = nullptr, qreal radius = 12);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_fill;
    qreal m_radius;
};

}  // namespace tavimo
