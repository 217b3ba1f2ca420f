#pragma once
// The row of the branch's employees at the top of the live queue, each with their work status. Whoever may
// change an employee's status (a manager for anyone, a staff member for themself) opens the status menu
// from that employee's card.

#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace tavimo {

class StaffStrip : public QWidget {
    Q_OBJECT
public:
    using MayChange = std::function<bool(qint64 employeeId)>;
    using Change = std::function<void(qint64 employeeId, QString status, std::optional<int> minutes)>;

    // The status menu: label and value ("status" or "status:minutes"), in order.
    static const QList<std::pair<QString, QString>>& menuItems();
    static inline const QString emptyText =
        QStringLiteral("No staff at this branch yet. Add employees under Staff.");

    StaffStrip(MayChange mayChange, Change change, QWidget* parent = nullptr);

    // Shows these employees (rebuilt only when they or the user's own id differ from what is shown).
    void setEmployees(const QList<QJsonObject>& employees, std::optional<qint64> ownId, bool force = false);
    // The card of an employee, by id; null when not shown.
    QWidget* card(qint64 employeeId) const;
    // Opens the status menu of an employee's card; null when that card opens none.
    QMenu* openMenu(qint64 employeeId);
    QMenu* menu() const { return m_menu; }

private:
    void choose(qint64 employeeId, const QString& value);

    MayChange m_mayChange;
    Change m_change;
    QList<QJsonObject> m_employees;
    std::optional<qint64> m_ownId;
    bool m_built = false;
    QWidget* m_content = nullptr;
    QList<std::pair<qint64, QWidget*>> m_cards;
    QPointer<QMenu> m_menu;
};

}  // namespace tavimo
