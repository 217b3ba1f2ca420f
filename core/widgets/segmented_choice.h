#pragma once
// Segmented buttons: a row of options that share one outline, exactly one of them selected (the style's
// `segment` rule). Each option has a value, a label and an optional icon.
//
//     auto* period = new SegmentedChoice({{"day", "Day"}, {"week", "Week"}, {"month", "Month", "calendar_month"}},
//                                        QStringLiteral("week"), page);
//     connect(period, &SegmentedChoice::changed, this, [this](const QString& value) { setPeriod(value); });
//
// Keyboard: Tab reaches the selected option only; Left and Right (Up and Down) select the previous and next
// enabled option, Home and End the first and last. `changed` comes only from the user (a click or a key),
// never from setValue.

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

namespace tavimo {

class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
        QString icon = {};  // a glyph name of Icons; none when empty
    };

    explicit SegmentedChoice(QList<Option> options, const QString& value = {}, QWidget* parent = nullptr);

    // Selects the option with this value; none is selected when no option has it. No signal.
    void setValue(const QString& value);
    QString value() const;   // empty while none is selected
    int currentIndex() const { return m_current; }
    int count() const { return int(m_options.size()); }
    const QList<Option>& options() const { return m_options; }
    QPushButton* button(int index) const { return m_buttons.value(index); }
    // A disabled option cannot be chosen by click or key.
    void setOptionEnabled(const QString& value, bool enabled);

signals:
    void changed(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void select(int index, bool byUser);
    void step(int from, int direction);
    void refresh();

    QList<Option> m_options;
    QList<QPushButton*> m_buttons;
    int m_current = -1;
};

}  // namespace tavimo
