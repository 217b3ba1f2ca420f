#pragma once
// The "Staff" page: the selected branch's employees as cards with their work status, services, week and
// commission. People who may manage employees add them and open a card to edit it; people who keep the
// attendance check an employee in or out from the card's menu. Every change reloads the whole list.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace tavimo {

class GradientButton;
class Loader;
class ManagerState;
class PageScaffold;

class StaffScreen : public QWidget {
    Q_OBJECT
public:
    explicit StaffScreen(QWidget* parent = nullptr);

    // The loader's key: the reload counter, "-" and the selected branch.
    QString loaderKey() const;
    Loader* loader() const { return m_loader; }

    // Opens the employee dialog (none: a new employee) and reloads when it saved.
    QCoro::Task<void> edit(std::optional<QJsonObject> employee);
    // Checks the employee in (`in`) or out, then reloads; a refusal is shown as a red note.
    QCoro::Task<void> clock(QJsonObject employee, bool in);

private:
    void refresh();
    void reload();
    QWidget* build(QWidget* parent, const QJsonObject& reply);

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    QPointer<GradientButton> m_add;
    Loader* m_loader = nullptr;
    int m_counter = 0;
};

}  // namespace tavimo
