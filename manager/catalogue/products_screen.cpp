/*
 * Builds a page that shows one of three tab views under a shared header with a tab switch and one
 * action button. Tab, search text, low-stock filter, branch and reload count are folded into an
 * identity string, and rebuildBody() replaces the view only when that string differs from the one
 * last shown. The setters store their value first and then ask for a rebuild; a search or filter
 * change waits for the event loop. A saved dialog raises the reload count, which forces a fresh
 * view.
 */
#include "manager/catalogue/products_screen.h"

#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/product_dialogs.h"
#include "manager/catalogue/purchases_tab.h"
#include "manager/catalogue/stock_tab.h"
#include "manager/catalogue/suppliers_tab.h"
#include "manager/manager_scope.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/icons.h"
#include "widgets/segmented_choice.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

ProductsScreen::ProductsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("productsScreen"));
    m_state = &ManagerScope::read(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto branch = m_state->branch();
    m_page = new PageScaffold(QStringLiteral("Products & stock"),
                              (branch ? json::text(branch->value(QLatin1String("name"))) : QString()) +
                                  QStringLiteral(" \u00b7 sell products from Billing \u203a New bill"),
                              this);
    column->addWidget(m_page);
    m_tabs = new SegmentedChoice({{QStringLiteral("stock"), QStringLiteral("Stock"), QStringLiteral("inventory_2")},
                                  {QStringLiteral("purchases"), QStringLiteral("Purchases"), QStringLiteral("local_shipping")},
                                  {QStringLiteral("suppliers"), QStringLiteral("Suppliers"), QStringLiteral("storefront")}},
                                 m_tab, this);  // its icons take this page's theme
    m_tabs->setObjectName(QStringLiteral("productTabs"));
    m_action = new QPushButton;
    m_action->setObjectName(QStringLiteral("tabAction"));
    m_page->setHeaderActions({m_tabs, m_action});
    connect(m_tabs, &SegmentedChoice::changed, this, [this](const QString& tab) { setTab(tab); });
    runOnPress(m_action, [this] { return runAction(); });
    // Both calls need the members made above: placeAction() writes to m_action, and rebuildBody()
    // hands its view to m_page.
    placeAction();
    rebuildBody();
}

// Suppliers carry no branch, and the search and filter count for stock alone. On reload 2 of
// branch 7, purchases give p-2-7, suppliers s-2, and stock searched for gel with the filter on
// gives stock-2-7-gel-true. With no branch its part is 0.
QString ProductsScreen::identity() const {
    const QString branch = QString::number(m_state->branchId().value_or(0));
    if (m_tab == QLatin1String("purchases"))
        return QStringLiteral("p-%1-%2").arg(m_reload).arg(branch);
    if (m_tab == QLatin1String("suppliers"))
        return QStringLiteral("s-%1").arg(m_reload);
    // The last three values go in with a single arg() call: in separate calls, a marker such as %4
    // typed into the search would be filled in as well.
    return QStringLiteral("stock-%1-%2-%3-%4")
        .arg(m_reload)
        .arg(branch, m_search, m_lowOnly ? QStringLiteral("true") : QStringLiteral("false"));
}

void ProductsScreen::setTab(const QString& tab) {
    m_tab = tab;
    m_tabs->setValue(tab);
    placeAction();
    rebuildBody();
}

// The tab that asked is replaced, so the new one is built once its signal has returned.
void ProductsScreen::setSearch(const QString& text) {
    m_search = text.trimmed();
    QMetaObject::invokeMethod(this, [this] { rebuildBody(); }, Qt::QueuedConnection);
}

// Queued like the search. If both change in one turn of the event loop, the first rebuild shows
// both and the second stops at the identity check.
void ProductsScreen::setLowOnly(bool on) {
    m_lowOnly = on;
    QMetaObject::invokeMethod(this, [this] { rebuildBody(); }, Qt::QueuedConnection);
}

void ProductsScreen::refresh() {
    ++m_reload;
    rebuildBody();
}

void ProductsScreen::placeAction() {
    const ThemeData& theme = ThemeScope::of(this);
    const QColor ink = theme.colors.onPrimary;
    if (m_tab == QLatin1String("purchases")) {
        m_action->setText(QStringLiteral("Record a purchase"));
        m_action->setIcon(Icons::icon(QStringLiteral("shopping_cart"), ink));
    } else if (m_tab == QLatin1String("suppliers")) {
        m_action->setText(QStringLiteral("New supplier"));
        m_action->setIcon(Icons::icon(QStringLiteral("add"), ink));
    } else {
        m_action->setText(QStringLiteral("New product"));
        m_action->setIcon(Icons::icon(QStringLiteral("add"), ink));
    }
}

void ProductsScreen::rebuildBody() {
    const QString id = identity();
    // m_body is a QPointer, so a view destroyed elsewhere reads as null and is built again even
    // under an unchanged identity.
    if (m_body && id == m_shown)
        return;  // the same view: nothing is fetched again
    m_shown = id;
    QWidget* view = nullptr;
    if (m_tab == QLatin1String("purchases")) {
        view = new PurchasesTab(*m_state, id);
    } else if (m_tab == QLatin1String("suppliers")) {
        view = new SuppliersTab(*m_state, id);
    } else {
        auto* stock = new StockTab(*m_state, StockFilter{m_search, m_lowOnly}, id);
        connect(stock, &StockTab::searchSubmitted, this, [this](const QString& text) { setSearch(text); });
        connect(stock, &StockTab::lowOnlyToggled, this, [this](bool on) { setLowOnly(on); });
        view = stock;
    }
    m_page->setBody(view);
    m_body = view;
}

QCoro::Task<void> ProductsScreen::runAction() {
    // The page can be destroyed while the dialog is open, so after the wait its members are
    // touched only if it still lives. A cancelled dialog leaves the view as it is.
    auto alive = guard(this);
    bool saved = false;
    if (m_tab == QLatin1String("purchases"))
        saved = co_await PurchaseDialog::open(this, *m_state, std::nullopt);
    else if (m_tab == QLatin1String("suppliers"))
        saved = co_await supplierDialog(this, *m_state);
    else
        saved = co_await productDialog(this, *m_state);
    if (alive && saved)
        refresh();
}

}  // namespace tavimo
