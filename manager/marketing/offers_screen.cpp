/*
 * Fills the offers page and carries out what its cards ask for. The constructor sets up the header
 * and a loader that fetches the offers and hands the answer to build(), which turns it into an
 * empty state or a scrolling grid of cards. The cards' signals lead back to share(), edit(),
 * toggle() and end(). The last three are coroutines that wait for a dialog or the service and then
 * refresh the loader, so the page shows what the service holds and not a local guess. After such a
 * wait they test that the screen still exists before touching its members.
 */
#include "manager/marketing/offers_screen.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/offer_dialog.h"
#include "manager/marketing/offers_card.h"
#include "manager/marketing/offers_grid.h"
#include "manager/marketing/offers_text.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/page.h"
#include "manager/widgets/share.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/scroll_column.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

OffersScreen::OffersScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("offersScreen"));
    setAccessibleName(QStringLiteral("Offers & coupons"));
    m_state = &ManagerScope::read(this);
    const ThemeData& theme = ThemeScope::of(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Offers & coupons"),
                              QStringLiteral("Codes customers use in the app, on your salon page or at the counter"), this);
    layout->addWidget(m_page);
    auto* add = new QPushButton(QStringLiteral("New offer"), m_page);
    add->setObjectName(QStringLiteral("newOffer"));
    add->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.onPrimary, 18));
    // No record means a new offer. The returned task is dropped here: a QCoro task starts at once
    // and runs on without its handle, so edit() has to look after its own lifetime.
    connect(add, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    m_page->setHeaderActions({add});
    // The reload function given to the builder stays unused, because the card actions reach the
    // loader through m_loader. The first key is "0", the counter's starting value.
    m_loader = new Loader(
        businessGet(this, QStringLiteral("/offers")),
        [this](QWidget* p, const QJsonObject& loaded, Loader::Reload) { return build(p, loaded); }, loaderKey(), m_page);
    m_page->setBody(m_loader);
}

// Runs for a loaded answer and makes a new set of cards from it, so a card's offer is as old as
// the last load. An answer without offers gives the empty state instead of a grid with no cells.
QWidget* OffersScreen::build(QWidget* parent, const QJsonObject& loaded) {
    const QList<QJsonObject> offers = json::objects(loaded.value(QLatin1String("offers")));
    if (offers.isEmpty())
        return new EmptyState(QStringLiteral("sell"), QStringLiteral("No offers yet"),
                              QStringLiteral("Create a code like DIWALI20 or FIRSTVISIT and share it on WhatsApp or "
                                             "Instagram."),
                              nullptr, SalonObject::Sparkle, parent);
    auto* scroll = new ScrollColumn(parent, -1);
    scroll->setObjectName(QStringLiteral("offerCards"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the grid takes any width
    QWidget* content = scroll->content();
    QVBoxLayout* column = scroll->column();
    // The grid has no parent until addLayout() below puts it into the column. The cards therefore
    // get the scroll area's content as their parent at construction, the same widget the grid ends
    // up laying out.
    auto* grid = new OfferGrid;
    const QString currency = m_state->currency();
    for (const QJsonObject& offer : offers) {
        auto* card = new OfferCard(offer, currency, content);
        // The slots use the offer passed by the signal, not the loop variable, which is gone by
        // the time a button is pressed. With the screen as context object the connections end when
        // it is destroyed.
        connect(card, &OfferCard::shareRequested, this, [this](const QJsonObject& o) { share(o); });
        connect(card, &OfferCard::editRequested, this, [this](const QJsonObject& o) { edit(o); });
        connect(card, &OfferCard::toggleRequested, this, [this](const QJsonObject& o) { toggle(o); });
        connect(card, &OfferCard::endRequested, this, [this](const QJsonObject& o) { end(o); });
        grid->addWidget(card);
    }
    column->addLayout(grid);
    // Takes the spare height, so a few cards stay at the top instead of being spread over the
    // page.
    column->addStretch(1);
    return scroll;
}

void OffersScreen::share(const QJsonObject& offer) {
    shareOnWhatsApp(this, offerText::share(offer, m_state->salon(), m_state->currency()));
}

// The offer is taken by value here and in toggle() and end(): the signal passes a reference into
// the card, and a reload during the wait may replace that card.
QCoro::Task<void> OffersScreen::edit(std::optional<QJsonObject> offer) {
    auto alive = guard(this);
    // Noted before the offer is moved into the record, since the answer is needed again after the
    // dialog closes.
    const bool isNew = !offer;
    std::optional<QJsonObject> record = std::move(offer);
    const std::optional<bool> saved = co_await OfferDialog::open(this, record);
    // A dialog closed without a result gives no value and counts as not saved, so the list is left
    // as it is.
    if (!alive || !saved.value_or(false))
        co_return;
    if (isNew) {
        // A fresh loader: the new offer's place in the list is the service's to decide.
        ++m_counter;
        // The counter goes from 0 to 1, say, and the key from "0" to "1"; the changed key is what
        // tells the loader to begin afresh.
        m_loader->setKey(loaderKey());
    } else {
        co_await m_loader->reload();
    }
}

// The new status comes from the offer as the card last saw it: "active" becomes "paused", while
// "paused" or a missing status becomes "active". The page changes after the service has accepted
// the patch, through the reload.
QCoro::Task<void> OffersScreen::toggle(QJsonObject offer) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    const bool active = json::text(offer.value(QLatin1String("status"))) == QLatin1String("active");
    const QString path = m_state->b() + QStringLiteral("/offers/") +
                         QString::number(json::id(offer.value(QLatin1String("id"))).value_or(0));
    const QJsonObject body{{QStringLiteral("status"), active ? QStringLiteral("paused") : QStringLiteral("active")}};
    try {
        // The path and body are named locals, so they live in the coroutine's frame for as long as
        // the request is under way.
        co_await state->api().patch(path, body);
    } catch (...) {
        // Must stay inside the handler, where current_exception() still refers to the failed
        // request. Without a reload the card goes on showing the old status, which is still the
        // true one.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    if (alive)
        co_await m_loader->reload();
}

QCoro::Task<void> OffersScreen::end(QJsonObject offer) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    const QString name = json::text(offer.value(QLatin1String("name")));
    // Named values only: GCC 12 destroys temporaries of a co_await expression twice.
    const QString title = QStringLiteral("End ") + name + QStringLiteral("?");
    const QString message = QStringLiteral("The code stops working at once. Bills that used it keep the discount.");
    const QString label = QStringLiteral("End offer");
    const bool sure = co_await confirm(this, title, message, label, true);
    // The screen or the state may have gone while the question was open, so both are tested along
    // with the answer before the path is built from the state.
    if (!alive || !sure || !state)
        co_return;
    const QString path = state->b() + QStringLiteral("/offers/") +
                         QString::number(json::id(offer.value(QLatin1String("id"))).value_or(0));
    try {
        co_await state->api().del(path);
    } catch (...) {
        // The card stays as it was and says why.
        if (alive)
            showError(this, std::current_exception());
        co_return;
    }
    if (alive)
        co_await m_loader->reload();
}

}  // namespace tavimo
