#pragma once
// The "Billing" page: the selected branch's bills with a filter and a search, and the selected bill in the
// invoice panel beside the list. "New bill" makes a quick sale or a bill for one of today's completed
// bookings. The page does no money arithmetic: every total, balance and status comes from the service.

#include "api/api_client.h"
#include "manager/front_desk/billing/invoice_panel.h"
#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QTimer;

namespace tavimo {

class ManagerState;
class PageScaffold;
class SegmentedChoice;

class BillingScreen : public QWidget {
    Q_OBJECT
public:
    explicit BillingScreen(QWidget* parent = nullptr);

    QString filter() const { return m_filter; }
    QString search() const { return m_search; }
    // Typed text not searched for yet: the search waits for a pause in the typing.
    bool searchPending() const;
    static constexpr int searchDelayMs = 250;
    // The invoice panel's width: 420 while the list keeps at least listLeast beside it; in a smaller window
    // it narrows (to panelLeast at most) so the list's numbers stay whole.
    static constexpr int panelWidest = 420;
    static constexpr int panelLeast = 330;
    static constexpr int listLeast = 440;
    static int panelWidth(int bodyWidth);
    // The rows a list load read on its worker thread, for the build that follows it.
    struct Prepared;
    std::optional<qint64> selected() const { return m_selected; }
    int reloadCounter() const { return m_reload; }

    // The list's loader key: filter, search text, reload counter and branch, joined by "-".
    QString listKey() const;
    // The query of the list call as it is now.
    Query listQuery() const;

    Loader* list() const { return m_list; }
    // The panel of the selected bill; null while none is selected.
    InvoicePanel* panel() const { return m_panel; }
    QLineEdit* searchField() const { return m_searchField; }
    SegmentedChoice* filterChoice() const { return m_filterChoice; }
    QPushButton* newBillButton() const { return m_newBill; }

    void setFilter(const QString& filter);
    void setSearch(const QString& text);
    // Shows the bill in the panel (a new panel for another bill); the list is not fetched again.
    void select(std::optional<qint64> id);
    // Raises the reload counter: the list is fetched again.
    void reloadList();
    // "New bill": the new bill is selected and the list fetched again.
    QCoro::Task<void> newBill();

signals:
    // The panel's place shows another view.
    void panelChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshList();
    Loader::Load listLoad(std::shared_ptr<Prepared> prepared) const;
    Loader::Build listBuild(std::shared_ptr<Prepared> prepared);
    void showPanel();
    QWidget* buildList(QWidget* parent, const QJsonObject& reply, const Prepared& prepared);

    QPointer<ManagerState> m_state;
    QString m_filter = QStringLiteral("all");
    QString m_search;
    std::optional<qint64> m_selected;
    int m_reload = 0;

    PageScaffold* m_page = nullptr;
    QLineEdit* m_searchField = nullptr;
    QTimer* m_searchDelay = nullptr;
    SegmentedChoice* m_filterChoice = nullptr;
    QPushButton* m_newBill = nullptr;
    Loader* m_list = nullptr;
    QWidget* m_panelPlace = nullptr;
    QPointer<QWidget> m_panelView;
    QPointer<InvoicePanel> m_panel;
};

}  // namespace tavimo
