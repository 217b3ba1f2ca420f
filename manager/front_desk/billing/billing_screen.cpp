/*
 * Shows the branch's invoices beside a panel for the chosen one, with search, filter and "New
 * bill" above. Changes of filter, search, branch or reload count all meet in refreshList(), which
 * fetches only when the key made from them differs. A load gets the raw bytes, has them read on a
 * worker thread, and passes the rows to its build through a shared Prepared. m_selected links list
 * and panel: select() updates both, and a rebuilt list is given it again. Money actions in the
 * panel come back through reloadList().
 */
#include "manager/front_desk/billing/billing_screen.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "manager/app_state.h"
#include "manager/front_desk/billing/bills_list.h"
#include "manager/front_desk/billing/bills_reply.h"
#include "manager/front_desk/billing/invoice_panel.h"
#include "manager/front_desk/billing/new_invoice_dialog.h"
#include "manager/manager_scope.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/segmented_choice.h"

#include <QAction>
#include <algorithm>
#include <QHBoxLayout>
#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavimo {

// Carries the worker's results from one load to the build that follows it, beside the JSON reply.
// When rows is empty as an optional, buildList() reads the invoices from the reply instead.
struct BillingScreen::Prepared {
    std::optional<BillsModel::Rows> rows;
    ColumnWeights columns;       // fitted to the rows
    std::exception_ptr failure;  // an amount that did not read: the page's builder fails with it
};

BillingScreen::BillingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("billingScreen"));
    // The key holds the branch: a change of the state that brings another branch fetches that branch's bills.
    m_state = &ManagerScope::of(this, [this] { refreshList(); });
    const ThemeData& theme = ThemeScope::of(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Billing"), QStringLiteral("Invoices, payments, partial payments and refunds"),
                              this);
    column->addWidget(m_page);

    m_searchField = new QLineEdit(m_page);
    m_searchField->setObjectName(QStringLiteral("search"));
    m_searchField->setAccessibleName(QStringLiteral("Search invoices"));
    m_searchField->setPlaceholderText(QStringLiteral("Invoice no., name or phone"));
    m_searchField->setFixedWidth(searchBoxWidth(m_searchField, 240));  // the whole hint
    m_searchField->addAction(Icons::icon(QStringLiteral("search"), theme.colors.onSurfaceVariant, 18),
                             QLineEdit::LeadingPosition);
    // A search asks the service for the branch's bills again: it waits until the typing pauses.
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(searchDelayMs);
    connect(m_searchDelay, &QTimer::timeout, this, [this] { setSearch(m_searchField->text()); });
    // Each keystroke restarts the single-shot timer, so only the last one leads to a search. The
    // empty qOverload picks start() without arguments, which drops the text the signal carries.
    connect(m_searchField, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));

    m_filterChoice = new SegmentedChoice({{QStringLiteral("all"), QStringLiteral("All")},
                                          {QStringLiteral("outstanding"), QStringLiteral("Outstanding")},
                                          {QStringLiteral("paid"), QStringLiteral("Paid")}},
                                         m_filter, m_page);
    m_filterChoice->setObjectName(QStringLiteral("filter"));
    connect(m_filterChoice, &SegmentedChoice::changed, this, [this](const QString& value) { setFilter(value); });

    m_newBill = new QPushButton(QStringLiteral("New bill"), m_page);
    m_newBill->setObjectName(QStringLiteral("newBill"));
    m_newBill->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.onPrimary, 20));
    connect(m_newBill, &QPushButton::clicked, this, [this] { newBill(); });
    m_page->setHeaderActions({m_searchField, m_filterChoice, m_newBill});

    auto* body = new QWidget(m_page);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 24);
    row->setSpacing(16);
    // The load writes to this object and the build reads it, so both must be given the same one.
    const auto prepared = std::make_shared<Prepared>();
    m_list = new Loader(listLoad(prepared), listBuild(prepared), listKey(), body);
    row->addWidget(m_list, 3);
    m_panelPlace = new QWidget(body);
    m_panelPlace->setObjectName(QStringLiteral("panelPlace"));
    m_panelPlace->setFixedWidth(panelWidest);
    auto* place = new QVBoxLayout(m_panelPlace);
    place->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_panelPlace);
    m_page->setBody(body);

    showPanel();
}

// The list gets its least width first and the panel takes the rest, within its own limits; 16 is
// the row's spacing. In a body too narrow for both, panelLeast wins and the list becomes narrower
// than listLeast.
int BillingScreen::panelWidth(int bodyWidth) {
    return std::clamp(bodyWidth - 16 - listLeast, panelLeast, panelWidest);
}

void BillingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Works from the screen's width less the page margin on both sides, as the body may not have
    // its new size yet.
    m_panelPlace->setFixedWidth(panelWidth(width() - 2 * PageScaffold::margin));
}

// Names everything that decides the list's content. Filter "paid", search "INV", reload count 2
// and branch 7 give "paid-INV-2-7"; without search or branch it would be "paid--2-". A new input
// to listQuery() belongs here too, or changing it would fetch nothing.
QString BillingScreen::listKey() const {
    const QString branch =
        m_state && m_state->branchId() ? QString::number(*m_state->branchId()) : QString();
    return m_filter + QLatin1Char('-') + m_search + QLatin1Char('-') + QString::number(m_reload) + QLatin1Char('-') +
           branch;
}

Query BillingScreen::listQuery() const {
    Query query;
    if (m_state && m_state->branchId())
        query.append({QStringLiteral("branchId"), QString::number(*m_state->branchId())});
    // The two filters use different parameters: outstanding is a flag of its own, paid is a value
    // of status. "all" adds neither.
    if (m_filter == QLatin1String("outstanding"))
        query.append({QStringLiteral("outstanding"), QStringLiteral("1")});
    if (m_filter == QLatin1String("paid"))
        query.append({QStringLiteral("status"), QStringLiteral("paid")});
    // As typed: the service trims it (a text of blanks is then no filter).
    if (!m_search.isEmpty())
        query.append({QStringLiteral("q"), m_search});
    return query;
}

// Safe to call after any change: an unchanged key does nothing, so state changes that keep the
// branch cost no request. The state can also report before the constructor has made m_list, hence
// the first test.
void BillingScreen::refreshList() {
    if (!m_list)
        return;
    const QString key = listKey();
    if (m_list->key().toString() != key) {
        // Every load gets its own Prepared, so an earlier load that ends late cannot overwrite the
        // rows of a newer one.
        const auto prepared = std::make_shared<Prepared>();
        m_list->update(listLoad(prepared), listBuild(prepared), key);
    }
}

bool BillingScreen::searchPending() const { return m_searchDelay->isActive(); }

namespace {

QCoro::Task<QJsonObject> loadBills(QPointer<ManagerState> state, QString path, Query query, QString currency,
                                   std::shared_ptr<BillingScreen::Prepared> prepared);

}  // namespace

// Path, query and currency are fixed now, so the request matches the key it was made for even if
// the filter changes before it runs. The closure does not capture the screen, only a guarded
// pointer to the state.
Loader::Load BillingScreen::listLoad(std::shared_ptr<Prepared> prepared) const {
    QPointer<ManagerState> state = m_state;
    const QString path = state ? state->b() + QStringLiteral("/invoices") : QString();
    const QString currency = state ? state->currency() : QStringLiteral("INR");
    const Query query = listQuery();
    return [state, path, query, currency, prepared] { return loadBills(state, path, query, currency, prepared); };
}

namespace {

QCoro::Task<QJsonObject> loadBills(QPointer<ManagerState> state, QString path, Query query, QString currency,
                                   std::shared_ptr<BillingScreen::Prepared> prepared) {
    if (!state)
        co_return QJsonObject();
    // Fetched as bytes rather than as parsed JSON, so that reading a long list happens on the
    // worker and does not hold up the interface.
    const QByteArray bytes = co_await state->api().getBytes(path, query);
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    QFuture<BillsReply> parsing = QtConcurrent::run(&BillsReply::read, bytes, currency);
    BillsReply parsed = co_await parsing;
    // Bytes that gave no reply end the load with an exception, before anything is put into
    // Prepared.
    if (!parsed.reply)
        throw ApiException::fromBody(200, std::nullopt, bytes);
    // Handed to the build that runs as this load ends (the loader builds as soon as it has the reply).
    prepared->rows = std::move(parsed.rows);
    prepared->columns = std::move(parsed.columns);
    // Carried along, not thrown here: buildList() rethrows it, so an unreadable amount fails the
    // build and not the load.
    prepared->failure = parsed.failure;
    co_return *parsed.reply;
}

}  // namespace

// Capturing this is sound because the loader is a descendant of the screen and is destroyed with
// it.
Loader::Build BillingScreen::listBuild(std::shared_ptr<Prepared> prepared) {
    return [this, prepared](QWidget* parent, const QJsonObject& reply, Loader::Reload) {
        return buildList(parent, reply, *prepared);
    };
}

QWidget* BillingScreen::buildList(QWidget* parent, const QJsonObject& reply, const Prepared& prepared) {
    if (prepared.failure)
        std::rethrow_exception(prepared.failure);
    // The rows were read from the reply on the worker thread, which kept them and dropped the reply's list.
    const bool none = prepared.rows ? prepared.rows->isEmpty()
                                    : reply.value(QLatin1String("invoices")).toArray().isEmpty();
    if (none) {
        auto* empty = new EmptyState(QStringLiteral("receipt_long"), QStringLiteral("No invoices yet"),
                                     QStringLiteral("Complete a service and create the bill, or start a quick sale."),
                                     nullptr, std::nullopt, parent);
        empty->setObjectName(QStringLiteral("noInvoices"));
        return empty;
    }
    const auto onSelect = [this](qint64 id) { select(id); };
    // Both ways pass m_selected, so the chosen bill is still known to the list after a reload.
    if (prepared.rows)
        return new BillsList(*prepared.rows, prepared.columns, m_selected, onSelect, parent);
    const QString currency = m_state ? m_state->currency() : QStringLiteral("INR");
    return new BillsList(reply.value(QLatin1String("invoices")).toArray(), currency, m_selected, onSelect, parent);
}

void BillingScreen::setFilter(const QString& filter) {
    if (filter == m_filter)
        return;
    // Stored before setValue(): should that emit changed, the call coming back in finds the same
    // filter and returns.
    m_filter = filter;
    m_filterChoice->setValue(filter);
    refreshList();
}

void BillingScreen::setSearch(const QString& text) {
    if (text == m_search)
        return;
    m_search = text;
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    // Comes after setText(), which starts the timer again through textChanged. Stopping it also
    // ends a wait left over from typing, so the same search is not set twice.
    m_searchDelay->stop();
    refreshList();
}

// The count is part of the key, so raising it forces a fetch when filter, search and branch are
// unchanged.
void BillingScreen::reloadList() {
    ++m_reload;
    refreshList();
}

// Choosing the same bill again keeps its panel, and with it whatever the panel holds; it is
// rebuilt only if the panel is gone. Clearing an empty selection does nothing.
void BillingScreen::select(std::optional<qint64> id) {
    if (id == m_selected && (m_panel || !id))
        return;
    m_selected = id;
    // The page may be the empty state or not built yet, and the cast then gives null. A list built
    // later takes m_selected itself.
    if (auto* bills = m_list ? qobject_cast<BillsList*>(m_list->page()) : nullptr)
        bills->setSelected(id);
    showPanel();
}

void BillingScreen::showPanel() {
    if (m_panelView) {
        // Hidden at once so that old and new do not show together, but deleted only from the event
        // loop, so any code of the old view still on the stack can finish.
        m_panelView->hide();
        m_panelView->deleteLater();
    }
    m_panel = nullptr;
    QWidget* view = nullptr;
    if (m_selected) {
        QPointer<BillingScreen> self = this;
        // Runs after every money action on the bill, also when the answer comes after another bill was chosen.
        auto* panel = new InvoicePanel(*m_selected, [self] {
            if (self)
                self->reloadList();
        }, m_panelPlace);
        m_panel = panel;
        view = panel;
    } else {
        auto* card = new QFrame(m_panelPlace);
        card->setObjectName(QStringLiteral("noSelection"));
        card->setProperty("card", true);
        auto* inside = new QVBoxLayout(card);
        inside->addWidget(new EmptyState(QStringLiteral("touch_app"), QStringLiteral("Select an invoice"), {}, nullptr,
                                         std::nullopt, card));
        view = card;
    }
    m_panelView = view;
    m_panelPlace->layout()->addWidget(view);
    // A child created after its parent is on screen starts hidden, so it is shown explicitly.
    view->show();
    emit panelChanged();
}

QCoro::Task<void> BillingScreen::newBill() {
    auto alive = guard(this);
    const NewInvoiceDialog::Outcome outcome = co_await NewInvoiceDialog::openForOutcome(this, std::nullopt, true);
    if (!alive)
        co_return;
    // Selecting comes before the reload, so the rebuilt list already starts with the new bill
    // chosen. An uncertain outcome without an id leaves the selection alone and only reloads.
    if (outcome.invoiceId)
        select(*outcome.invoiceId);
    // A bill whose answer never came may have been made: the list shows what the service holds.
    if (outcome.invoiceId || outcome.uncertain)
        reloadList();
}

}  // namespace tavimo
