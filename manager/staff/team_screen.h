#pragma once
// The "Team" page: who can sign in to the salon, with which role and in which branches ("People"), and the
// roles with their permissions ("Roles & permissions"). A tab's view is built afresh whenever it is chosen.

#include <QWidget>

namespace tavimo {

class GradientButton;
class ManagerState;
class PageScaffold;
class SegmentedChoice;

class TeamScreen : public QWidget {
    Q_OBJECT
public:
    explicit TeamScreen(QWidget* parent = nullptr);

    int tab() const { return m_tab; }
    void setTab(int tab);
    // The key of the tab's view: "p" or "r" followed by the reload counter.
    QString bodyKey() const;

private:
    void showTab();
    void addPerson();

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    SegmentedChoice* m_tabs = nullptr;
    GradientButton* m_add = nullptr;
    int m_tab = 0;
    int m_counter = 0;
};

}  // namespace tavimo
