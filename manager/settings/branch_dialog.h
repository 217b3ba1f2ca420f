#pragma once
// Adding and editing a branch: its name and address, phone and e-mail, the map pin, whether it takes
// walk-ins and online appointments, its weekly hours and its cancellation policy. "Save branch" writes the
// branch and then its hours; a branch made by a save whose hours then failed is edited, not made again,
// by the next "Save branch".

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTime>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavimo {

class DialogFrame;
class FormField;
class ManagerState;
class SwitchRow;
class TextAreaField;

class BranchDialog : public QWidget {
    Q_OBJECT
public:
    using Hours = std::optional<std::pair<QTime, QTime>>;  // none = closed

    // `branch` is the record to edit, empty for a new branch.
    explicit BranchDialog(QJsonObject branch, QWidget* parent = nullptr);

    // Opens the dialog in the window of `context`; true once it saved, nothing when closed otherwise.
    static QCoro::Task<std::optional<bool>> open(QWidget* context, QJsonObject branch);

    static const QStringList& textKeys();  // the twelve text keys of the form, in its order
    // The branch body: texts trimmed (null when empty), both switches, and the pin when both coordinates
    // hold text. A new branch drops every null.
    QJsonObject body() const;
    // The open days, Monday first, as {"weekday", "opens", "closes"}.
    QJsonArray hoursBody() const;
    QCoro::Task<void> save();
    QCoro::Task<void> pickOnMap();
    // The search text "Pick on map" starts with: address, area and city as typed, empty ones left out.
    QString mapQuery() const;

    bool busy() const { return m_busy; }
    bool isNew() const { return !branchId().has_value(); }
    std::optional<qint64> branchId() const;
    const QHash<QString, QString>& errors() const { return m_errors; }
    FormField* field(const QString& key) const { return m_fields.value(key); }
    TextAreaField* policyField() const { return m_policy; }
    SwitchRow* walkInRow() const { return m_walkIn; }
    SwitchRow* onlineRow() const { return m_online; }
    const std::array<Hours, 7>& hours() const { return m_hours; }
    void setDay(int index, Hours hours);  // 0 = Monday
    QLabel* generalError() const { return m_general; }
    QPushButton* saveButton() const { return m_saveButton; }
    QWidget* dayRow(int index) const { return m_dayRows.value(index); }

    static QString clockText(QTime time);  // "9:00 AM", or 24-hour where the system asks for it

private:
    void buildDays(QVBoxLayout* column);
    void rebuildDay(int index);
    void showErrors();
    void setBusy(bool busy);
    QCoro::Task<void> pickTimeFor(int index, bool opening);

    ManagerState* m_state;
    QJsonObject m_record;
    std::optional<qint64> m_createdId;  // a branch this dialog made (its hours may still have failed)
    std::shared_ptr<bool> m_created = std::make_shared<bool>(false);  // the same, outliving the dialog
    DialogFrame* m_frame = nullptr;
    QHash<QString, FormField*> m_fields;
    TextAreaField* m_policy = nullptr;
    SwitchRow* m_walkIn = nullptr;
    SwitchRow* m_online = nullptr;
    std::array<Hours, 7> m_hours;
    QList<QWidget*> m_dayRows;
    QLabel* m_general = nullptr;
    QPushButton* m_saveButton = nullptr;
    QWidget* m_spinner = nullptr;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a save has no clear outcome
    QHash<QString, QString> m_errors;
};

}  // namespace tavimo
