#pragma once
// The "Branches" tab: the salon's branches as cards, and for a user with "branches.manage" adding and
// editing them in the branch dialog; after a save the salon is reloaded (the shell's branch picker
// follows) and then the list.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace tavimo {

class Loader;
class ManagerState;

class BranchesTab : public QWidget {
    Q_OBJECT
public:
    explicit BranchesTab(QWidget* parent = nullptr);

    Loader* loader() const { return m_loader; }
    QPushButton* addButton() const { return m_add; }  // null without "branches.manage"
    // Opens the dialog for `branch` (empty: a new one) and reloads after a save.
    QCoro::Task<void> edit(QJsonObject branch);

    // The card's line under the name: address, city and both switches.
    static QString subtitle(const QJsonObject& branch);

private:
    QWidget* buildList(QWidget* parent, const QJsonObject& reply);

    ManagerState* m_state;
    QPointer<Loader> m_loader;
    QPushButton* m_add = nullptr;
};

}  // namespace tavimo
