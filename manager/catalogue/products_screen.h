#pragma once
// The "Products & stock" page: the branch's products with their stock, the branch's purchases and the
// business's suppliers, in three tabs. A tab is built afresh (and loads again) whenever its identity
// changes: another search or filter, a save, another branch.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

namespace tavimo {

class ManagerState;
class PageScaffold;
class SegmentedChoice;

class ProductsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductsScreen(QWidget* parent = nullptr);

    QString tab() const { return m_tab; }
    QString search() const { return m_search; }
    bool lowOnly() const { return m_lowOnly; }
    // The identity of the tab shown: the same identity is the same view, which fetches nothing again.
    QString identity() const;
    QWidget* body() const { return m_body; }
    SegmentedChoice* tabs() const { return m_tabs; }
    QPushButton* action() const { return m_action; }
    PageScaffold* scaffold() const { return m_page; }

    void setTab(const QString& tab);
    void setSearch(const QString& text);
    void setLowOnly(bool on);
    // Raises the reload counter: the tab showing is built afresh and loads again.
    void refresh();

private:
    void rebuildBody();
    void placeAction();
    QCoro::Task<void> runAction();

    ManagerState* m_state;
    QString m_tab = QStringLiteral("stock");
    QString m_search;
    bool m_lowOnly = false;
    int m_reload = 0;
    QString m_shown;  // the identity of the body on screen
    PageScaffold* m_page;
    SegmentedChoice* m_tabs;
    QPushButton* m_action;
    QPointer<QWidget> m_body;
};

}  // namespace tavimo
