#pragma once
// A status shown as a coloured label: a pill of the colour at 12 %, a dot (or an icon) and the label.
// List delegates paint it with StatusPill::paint; elsewhere it is a small widget.

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace tavimo {

class StatusPill : public QWidget {
public:
    StatusPill(const QString& label, const QColor& colour, const QString& icon = {}, QWidget* parent = nullptr);

    // Pills for status codes, labelled with Fmt::label ("busy" reads "With customer").
    static StatusPill* booking(const QString& status, QWidget* parent = nullptr);
    static StatusPill* payment(const QString& status, QWidget* parent = nullptr);
    static StatusPill* employee(const QString& status, QWidget* parent = nullptr);
    static QString employeeLabel(const QString& status);

    QString label() const { return m_label; }
    QColor colour() const { return m_colour; }

    static QFont font();
    static QSize sizeFor(const QString& label, bool hasIcon);
    // Paints the pill with its top-left corner at `topLeft`.
    static void paint(QPainter& painter, QPointF topLeft, const QString& label, const QColor& colour,
                      const QString& icon = {});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    QColor m_colour;
    QString m_icon;
};

}  // namespace tavimo
