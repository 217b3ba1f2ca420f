/*
 * Shows the salon's services and packages as one scrolling list and opens the dialogs that change
 * them. The constructor makes the header buttons and a Loader, which gets its data from fetch and
 * its widgets from build. build keeps the loaded object in m_data, and edit and editPackage later
 * take the lists for their dialogs from there. A dialog that ends in a save leads to refresh, and
 * the build that follows puts new rows into the scroll area already on screen.
 */
#include "manager/catalogue/services_screen.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/list_row.h"
#include "manager/catalogue/service_dialogs.h"
#include "manager/manager_scope.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QList<QJsonObject> listOf(const QJsonObject& data, const char* key) {
    return json::objects(data.value(QLatin1String(key)));
}

// Money::parse throws on text it cannot read, and nothing catches that here. build may call this
// freely because fetch has already parsed the same prices.
QString money(const QJsonValue& value, const QString& currency) {
    return Money::parse(json::text(value), currency).format();
}

// The price at the right: the offer price in bold, the regular one struck through under it.
QWidget* priceView(const QJsonObject& service, const QString& currency, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QJsonValue offer = service.value(QLatin1String("discountedPrice"));
    // Only a JSON string counts as an offer, the same test fetch makes before parsing it. With
    // price "500.00" and offer "400.00" the labels are 400 over a struck 500; with a null offer
    // there is one label, 500.
    const bool hasOffer = offer.isString();
    auto* selling = new QLabel(money(hasOffer ? offer : service.value(QLatin1String("price")), currency), box);
    selling->setObjectName(QStringLiteral("price"));
    QFont bold = ThemeData::font(TextRole::LabelLarge);
    bold.setWeight(QFont::Bold);
    selling->setFont(bold);
    selling->setAlignment(Qt::AlignRight);
    column->addWidget(selling);
    if (hasOffer) {
        auto* regular = new QLabel(money(service.value(QLatin1String("price")), currency), box);
        regular->setObjectName(QStringLiteral("regularPrice"));
        QFont struck = ThemeData::font(TextRole::BodySmall);
        struck.setPixelSize(12);
        struck.setStrikeOut(true);
        regular->setFont(struck);
        regular->setProperty("tone", QStringLiteral("muted"));
        regular->setAlignment(Qt::AlignRight);
        column->addWidget(regular);
    }
    return box;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(TextRole::TitleSmall));
    // Category names are data, so any markup in them is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(4, 8, 0, 0);
    return label;
}

}  // namespace

ServicesScreen::ServicesScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("servicesScreen"));
    m_state = &ManagerScope::read(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Services"), QString(), this);
    column->addWidget(m_page);
    const ThemeData& theme = ThemeScope::of(this);
    m_newPackage = new QPushButton(QStringLiteral("New package"));
    m_newPackage->setObjectName(QStringLiteral("newPackage"));
    m_newPackage->setProperty("variant", QStringLiteral("outlined"));
    m_newPackage->setIcon(Icons::icon(QStringLiteral("package_2"), theme.colors.primary));
    // Off until build has counted the services.
    m_newPackage->setEnabled(false);
    m_addService = new QPushButton(QStringLiteral("Add service"));
    m_addService->setObjectName(QStringLiteral("addService"));
    m_addService->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.onPrimary));
    m_page->setHeaderActions({m_newPackage, m_addService});
    // Both open from the page's lists: not before they loaded, never twice at once.
    runOnPress(m_newPackage, [this] { return editPackage(std::nullopt); });
    runOnPress(m_addService, [this] { return edit(std::nullopt); });

    // The load gets the state pointer and not the screen, and fetch is static, so a request still
    // under way does not depend on this widget.
    ManagerState* state = m_state;
    m_loader = new Loader([state] { return fetch(*state); },
                          [this](QWidget* p, const QJsonObject& loaded, Loader::Reload) { return build(p, loaded); },
                          m_reload);
    m_page->setBody(m_loader);
}

// All four requests are made before the first co_await, so the awaits below only collect the
// replies in turn and the waiting times do not add up.
QCoro::Task<QJsonObject> ServicesScreen::fetch(ManagerState& state) {
    // The state can be destroyed while the replies are awaited. After the last co_await it is
    // reached only through this pointer, with INR as the currency if it is gone.
    QPointer<ManagerState> app = &state;
    const QString b = state.b();
    auto services = state.api().get(b + QStringLiteral("/services"));
    auto categories = state.api().get(b + QStringLiteral("/categories"));
    auto taxRates = state.api().get(b + QStringLiteral("/tax-rates"));
    auto packages = state.api().get(b + QStringLiteral("/packages"));
    QJsonObject lists;
    // Each reply wraps its list under a key, and the merged object keeps that key so that listOf
    // finds it in build. A failed request throws out of its co_await, which skips the rest of the
    // function.
    lists.insert(QStringLiteral("services"), (co_await std::move(services)).value(QLatin1String("services")));
    lists.insert(QStringLiteral("categories"), (co_await std::move(categories)).value(QLatin1String("categories")));
    lists.insert(QStringLiteral("taxRates"), (co_await std::move(taxRates)).value(QLatin1String("taxRates")));
    lists.insert(QStringLiteral("packages"), (co_await std::move(packages)).value(QLatin1String("packages")));
    // Every amount is read here, so a malformed one fails the load (the failure page) and never the page.
    const QString currency = app ? app->currency() : QStringLiteral("INR");
    for (const QJsonObject& service : listOf(lists, "services")) {
        // The parsed value is dropped: the call is made for the exception alone.
        Money::parse(json::text(service.value(QLatin1String("price"))), currency);
        if (service.value(QLatin1String("discountedPrice")).isString())
            Money::parse(service.value(QLatin1String("discountedPrice")).toString(), currency);
    }
    for (const QJsonObject& package : listOf(lists, "packages"))
        Money::parse(json::text(package.value(QLatin1String("price"))), currency);
    co_return lists;
}

// Returns the empty state, a new scroll area, or the very scroll area the Loader is showing,
// refilled. Anything that must hold for an empty menu too, such as the subtitle and the button's
// state, is set before the early return.
QWidget* ServicesScreen::build(QWidget* parent, const QJsonObject& loaded) {
    m_data = loaded;
    const QList<QJsonObject> services = listOf(loaded, "services");
    const QList<QJsonObject> categories = listOf(loaded, "categories");
    const QList<QJsonObject> packages = listOf(loaded, "packages");
    const QString currency = m_state->currency();
    m_page->setSubtitle(QString::number(services.size()) + QStringLiteral(" services"));
    // Worked out again on every build, so a menu that shrinks from 2 services to 1 turns the
    // button off.
    m_newPackage->setEnabled(services.size() >= 2);

    if (services.isEmpty()) {
        auto* add = new QPushButton(QStringLiteral("Add service"));
        add->setObjectName(QStringLiteral("emptyAddService"));
        connect(add, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
        return new EmptyState(QStringLiteral("content_cut"), QStringLiteral("No services yet"),
                              QStringLiteral("Add what you offer with prices and durations."), add, std::nullopt, parent);
    }

    // After a save the list that is on screen takes the new rows and keeps its place: a fresh list would
    // open at the top, away from the row the desk just changed.
    auto* scroll = qobject_cast<QScrollArea*>(m_loader ? m_loader->page() : nullptr);
    // Has to be read before setWidget below replaces the content the bar is scrolling.
    const int place = scroll ? scroll->verticalScrollBar()->value() : 0;
    // Null on the first load, or when the page on screen is something other than the list; the
    // place is then 0.
    if (!scroll) {
        scroll = new QScrollArea(parent);
        scroll->setObjectName(QStringLiteral("servicesList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
    }
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 24);
    column->setSpacing(8);

    // Package items carry only a service id, so their names are looked up here. If services 3
    // "Haircut" and 5 "Shave" are loaded, a package of 3 and 5 reads "Haircut + Shave", and one of
    // 3 and 9 reads "Haircut + ?".
    QHash<qint64, QString> names;
    for (const QJsonObject& service : services)
        names.insert(json::id(service.value(QLatin1String("id"))).value_or(-1), json::text(service.value(QLatin1String("name"))));

    if (!packages.isEmpty()) {
        column->addWidget(heading(QStringLiteral("Packages"), content));
        QList<QWidget*> rows;
        for (const QJsonObject& package : packages) {
            QStringList parts;
            for (const QJsonObject& item : json::objects(package.value(QLatin1String("items"))))
                parts << names.value(json::id(item.value(QLatin1String("serviceId"))).value_or(-1), QStringLiteral("?"));
            QString line = parts.join(QStringLiteral(" + "));
            if (package.value(QLatin1String("status")).toString() == QLatin1String("inactive"))
                line = catalogue::joined({line, QStringLiteral("not on sale")});
            auto* price = new QLabel(money(package.value(QLatin1String("price")), currency));
            QFont bold = ThemeData::font(TextRole::LabelLarge);
            bold.setWeight(QFont::Bold);
            price->setFont(bold);
            auto* row = new ListRow(QStringLiteral("package_2"), json::text(package.value(QLatin1String("name"))), line, price,
                                    content);
            row->setObjectName(QStringLiteral("packageRow"));
            // The row keeps its own copy of the package, so the click does not depend on m_data.
            // The returned task is dropped and the coroutine runs on alone, which is why
            // editPackage guards the screen's lifetime.
            connect(row, &ListRow::clicked, this, [this, package] { editPackage(package); });
            rows << row;
        }
        column->addWidget(rowsCard(rows, content));
    }

    // The whole service list is scanned for each category: headings follow the order of the
    // categories, rows the order of the services, and a category without services gets no heading.
    for (const QJsonObject& category : categories) {
        const qint64 categoryId = json::id(category.value(QLatin1String("id"))).value_or(-1);
        QList<QWidget*> rows;
        for (const QJsonObject& service : services) {
            if (json::id(service.value(QLatin1String("categoryId"))).value_or(-1) != categoryId)
                continue;
            QString line = json::text(service.value(QLatin1String("durationMinutes"))) + QStringLiteral(" min");
            // Matches the JSON boolean only; a 1 or the text "true" does not count. A full line
            // reads "45 min · home service · inactive · 2 staff".
            if (service.value(QLatin1String("homeService")) == QJsonValue(true))
                line += QStringLiteral(" \u00b7 home service");
            if (service.value(QLatin1String("status")).toString() == QLatin1String("inactive"))
                line += QStringLiteral(" \u00b7 inactive");
            line += QStringLiteral(" \u00b7 ") + QString::number(service.value(QLatin1String("employeeIds")).toArray().size()) +
                    QStringLiteral(" staff");
            auto* row = new ListRow(QStringLiteral("content_cut"), json::text(service.value(QLatin1String("name"))), line,
                                    priceView(service, currency, nullptr), content);
            row->setObjectName(QStringLiteral("serviceRow"));
            connect(row, &ListRow::clicked, this, [this, service] { edit(service); });
            rows << row;
        }
        if (rows.isEmpty())
            continue;
        column->addWidget(heading(json::text(category.value(QLatin1String("name"))), content));
        column->addWidget(rowsCard(rows, content));
    }
    column->addStretch(1);
    scroll->setWidget(content);  // the rows before go with their content
    // Comes after setWidget, when the bar serves the new content. setValue clamps to the bar's
    // range, so a place past the end of a shorter list becomes its end.
    scroll->verticalScrollBar()->setValue(place);
    return scroll;
}

// The Loader was given the value of m_reload when it was made, so raising the count fetches
// nothing by itself; reload does.
void ServicesScreen::refresh() {
    ++m_reload;
    if (m_loader)
        m_loader->reload();
}

// Without a service the dialog adds one. The lists are copied out of m_data before the wait, and
// alive is tested after it, because the screen can go away while the dialog is open. A cancelled
// dialog reloads nothing.
QCoro::Task<void> ServicesScreen::edit(std::optional<QJsonObject> service) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    const bool saved = co_await ServiceDialog::open(this, *state, std::move(service), listOf(m_data, "categories"),
                                                    listOf(m_data, "taxRates"));
    if (alive && saved)
        refresh();
}

// Works as edit does, but hands over the loaded services, from which the dialog picks the
// package's items and sums their separate prices.
QCoro::Task<void> ServicesScreen::editPackage(std::optional<QJsonObject> package) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    const bool saved = co_await PackageDialog::open(this, *state, std::move(package), listOf(m_data, "services"));
    if (alive && saved)
        refresh();
}

}  // namespace tavimo
