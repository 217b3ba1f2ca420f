#pragma once
// The lower sections of the automatic tab: one tile per automatic message (its title, template and
// variables, last 30 days' counts, the template and win-back days dialogs, its switch) and the rows of the
// messages sent lately with their status. Both are made from the settings record and change it only
// through the tab's save, which reloads the record after a change the service accepted.

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;

namespace tavimo {

namespace whatsapp {
// PUTs a partial settings body; shows a refusal itself and never throws.
using Save = std::function<QCoro::Task<void>(QJsonObject)>;
}  // namespace whatsapp

class AutoTile : public QFrame {
    Q_OBJECT
public:
    // `dialogs`: where the tile's dialogs open; a view that outlives the tile, since an accepted change
    // builds the tiles again while its dialog is still closing.
    AutoTile(QJsonObject automation, int winbackDays, whatsapp::Save save, QWidget* dialogs, QWidget* parent = nullptr);

    // "We miss you (after 45 days without a visit)" for "winback", else the label.
    static QString title(const QJsonObject& automation, int winbackDays);
    // "Template winback_offer (en) · variables: {{1}} first name, {{2}} …"
    static QString templateLine(const QJsonObject& automation);
    // "Last 30 days: 8 sent, 2 failed"; "" when nothing was sent or failed.
    static QString countsLine(const QJsonObject& automation);
    // The win-back days as typed: none when it is not a whole number from 14 to 365.
    static std::optional<int> readDays(const QString& text);

    QCheckBox* toggle() const { return m_toggle; }

private:
    QCoro::Task<void> turn(bool on);
    QCoro::Task<void> chooseTemplate();
    QCoro::Task<void> chooseDays();

    QJsonObject m_automation;
    whatsapp::Save m_save;
    QPointer<QWidget> m_dialogs;
    QCheckBox* m_toggle = nullptr;
};

// "Recently sent": the rows, or "Nothing sent yet.".
QWidget* recentMessages(const QJsonArray& recent, QWidget* parent);
// The leading glyph of a message's status.
QString recentGlyph(const QString& status);

}  // namespace tavimo
