/*
 * Shows the suppliers from one GET and sends edits and removals to the API. The Loader runs
 * loadSuppliers, and build turns the reply into either an empty state or a scrolling card of rows.
 * Each row's buttons hold a copy of their supplier and of the reload handed to build; edit and
 * remove call that reload once the change has gone through. No row is altered in place, so what is
 * on screen comes from a reply.
 */
#include "manager/catalogue/suppliers_tab.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/list_row.h"
#include "manager/catalogue/product_dialogs.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QJsonObject>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// The result of money() is dropped: the call is there for what it may throw. An exception on one
// supplier's amount leaves the coroutine before co_return, so the reply does not reach build.
QCoro::Task<QJsonObject> loadSuppliers(ManagerState* app) {
    const QJsonObject reply = co_await app->api().get(app->b() + QStringLiteral("/suppliers"));
    for (const QJsonObject& s : json::objects(reply.value(QLatin1String("suppliers"))))
        app->money(json::text(s.value(QLatin1String("purchasedThisYear"))));
    co_return reply;
}

}  // namespace

SuppliersTab::SuppliersTab(ManagerState& state, QVariant identity, QWidget* parent)
    : QWidget(parent), m_state(&state) {
    setObjectName(QStringLiteral("suppliersTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Copied to a local so that the load callback captures the state pointer and not the tab.
    ManagerState* app = m_state;
    m_loader = new Loader(
        [app] { return loadSuppliers(app); },
        [this](QWidget* p, const QJsonObject& reply, Loader::Reload reload) { return build(p, reply, reload); },
        identity, this);
    column->addWidget(m_loader);
}

// Contact and phone are left out when absent, while products and purchases are there for every
// supplier. With contact "Ana", no phone and 12 products, the parts are "Ana", "12 products" and
// "bought … this year".
QString SuppliersTab::subtitle(const QJsonObject& s, const QString& currency) {
    QStringList parts;
    if (const auto contact = json::optionalText(s.value(QLatin1String("contactName"))))
        parts << *contact;
    if (const auto phone = json::optionalText(s.value(QLatin1String("phone"))))
        parts << *phone;
    parts << json::text(s.value(QLatin1String("products"))) + QStringLiteral(" products");
    // The dash stays unless parse and format both succeed, because the assignment is skipped when
    // either throws.
    QString bought = QStringLiteral("\u2014");
    try {
        bought = Money::parse(json::text(s.value(QLatin1String("purchasedThisYear"))), currency).format();
    } catch (const MoneyFormatError&) {
    }
    parts << QStringLiteral("bought ") + bought + QStringLiteral(" this year");
    return catalogue::joined(parts);
}

QWidget* SuppliersTab::build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
    const QList<QJsonObject> suppliers = json::objects(reply.value(QLatin1String("suppliers")));
    if (suppliers.isEmpty())
        return new EmptyState(QStringLiteral("storefront"), QStringLiteral("No suppliers yet"),
                              QStringLiteral("Add the distributors you buy products from."), nullptr, SalonObject::Spray,
                              parent);
    const ThemeData& theme = ThemeScope::of(this);
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 16);
    QList<QWidget*> rows;
    for (const QJsonObject& supplier : suppliers) {
        auto* actions = new QWidget;
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QToolButton(actions);
        edit->setObjectName(QStringLiteral("editSupplier"));
        edit->setIcon(Icons::icon(QStringLiteral("edit"), theme.colors.onSurfaceVariant));
        edit->setToolTip(QStringLiteral("Edit"));
        edit->setAccessibleName(QStringLiteral("Edit"));
        edit->setAutoRaise(true);
        auto* remove = new QToolButton(actions);
        remove->setObjectName(QStringLiteral("removeSupplier"));
        remove->setIcon(Icons::icon(QStringLiteral("delete"), theme.colors.onSurfaceVariant));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        remove->setAutoRaise(true);
        buttons->addWidget(edit);
        buttons->addWidget(remove);
        auto* row = new ListRow(QStringLiteral("storefront"), json::text(supplier.value(QLatin1String("name"))),
                                subtitle(supplier, m_state->currency()), actions, content, false);
        row->setObjectName(QStringLiteral("supplierRow"));
        // Both handlers outlive this call, so they copy supplier and reload instead of referring
        // to the loop variable and the parameter. The explicit this-> is needed because the local
        // buttons edit and remove hide the methods of the same names.
        runOnPress(edit, [this, supplier, reload] { return this->edit(supplier, reload); });
        connect(remove, &QToolButton::clicked, this, [this, supplier, reload] { this->remove(supplier, reload); });
        rows << row;
    }
    column->addWidget(rowsCard(rows, content));
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// The arguments are taken by value because the coroutine is still using them after the click
// handler has returned. The tab can be destroyed while the dialog is open, hence alive is tested
// before reload.
QCoro::Task<void> SuppliersTab::edit(QJsonObject supplier, Loader::Reload reload) {
    auto alive = guard(this);
    const bool saved = co_await supplierDialog(this, *m_state, supplier);
    if (alive && saved)
        co_await reload();
}

QCoro::Task<void> SuppliersTab::remove(QJsonObject supplier, Loader::Reload reload) {
    auto alive = guard(this);
    // Taken before the question is asked: afterwards the tab may be gone and m_state with it, and
    // the QPointer turns null if the state itself is destroyed.
    QPointer<ManagerState> state = m_state;
    const QString name = json::text(supplier.value(QLatin1String("name")));
    const bool yes = co_await confirm(this, QStringLiteral("Remove ") + name + QStringLiteral("?"),
                                      QStringLiteral("Past purchases keep the name."), QStringLiteral("Remove"), true);
    if (!alive || !yes || !state)
        co_return;
    // Removal is a PATCH with the body {"delete": true}, not an HTTP DELETE.
    QJsonObject removal;
    removal.insert(QStringLiteral("delete"), true);
    try {
        co_await state->api().patch(state->b() + QStringLiteral("/suppliers/") +
                                        QString::number(json::id(supplier.value(QLatin1String("id"))).value_or(-1)),
                                    removal);
    } catch (...) {
        // A refused removal is said; the list stays as it is.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    // Tested again because the tab may have been closed during the request.
    if (alive)
        co_await reload();
}

}  // namespace tavimo
