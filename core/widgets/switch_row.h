#pragma once
// A row with a title, an optional muted subtitle under it, and a switch at its end. The switch's
// accessible name is the title, so tests and screen readers find it by what the user reads.

#include <QWidget>

class QCheckBox;
class QLabel;

namespace tavimo {

class SwitchRow : public QWidget {
public:
    SwitchRow(const QString& title, const QString& subtitle = {}, bool on = false, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_switch; }
    bool isOn() const;
    void setOn(bool on);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }  // null without a subtitle

private:
    QCheckBox* m_switch;
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
};

}  // namespace tavimo
