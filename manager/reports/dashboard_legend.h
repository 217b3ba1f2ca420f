#pragma once
// A legend entry of the dashboard's charts: a 10 px square with 3 px rounded corners in the series' colour
// and its label beside it, then its amount when it has one. When the room is too narrow for both on one
// line, the amount goes to a second line under the label, so the label keeps its words (methods told
// apart by name, not only by colour); only a label wider than the whole room is ellipsised (whole in the
// tooltip). The amount is never cut.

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
    bool hasHeightForWidth() const override { return !m_amount.isEmpty(); }
    int heightForWidth(int width) const override;
    // Whether the amount goes under the label at `width`.
    bool wraps(int width) const;
    // The label as painted at the current width.
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString amountPart() const;

    QColor m_colour;
    QString m_text;
    QString m_amount;
};

}  // namespace tavimo
