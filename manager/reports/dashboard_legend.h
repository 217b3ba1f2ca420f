#pragma once
// A legend entry of the dashboard's charts: a 10 px square with 3 px rounded corners in the series' colour
// and its label beside it, ellipsised when the room is too narrow.

#include <QColor>
#include <QString>
#include <QWidget>

namespace tavimo {

class Legend : public QWidget {
public:
    Legend(const QColor& colour, const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
    QString m_text;
};

}  // namespace tavimo
