#pragma once
// A legend entry of the dashboard's charts: a 10 px square with 3 px rounded corners in the series' colour
// and its label beside it, then its amount when it has one. When the room is too narrow the label is
// ellipsised (whole in the tooltip); the amount never is.

#include <QColor>
#include <QString>
#include <QWidget>

namespace tavimo {

class Legend : public QWidget {
public:
    Legend(const QColor& colour, const QString& text, QWidget* parent = nullptr);
    Legend(const QColor& colour, const QString& text, const QString& amount, QWidget* parent = nullptr);

    // The label and the amount as one reads them ("Cash · ₹1,200.00").
    QString text() const;
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString amountPart() const;

    QColor m_colour;
    QString m_text;
    QString m_amount;
};

}  // namespace tavimo
