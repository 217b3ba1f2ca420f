/*
 * Builds a customer's whole detail view in the constructor from one reply: name, contact, tiles,
 * loyalty card, consent chips, favourites, statement and bookings. No widget is kept for later
 * updates. A chip click goes through write, which sends the change and then awaits the reload, so
 * new values arrive with a new reply. The loyalty card is given the same reload. Amounts and times
 * that cannot be read appear as Fmt::missing, without stopping the rest of the view.
 */
#include "manager/customers/customer_detail_panel.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/customers/customer_loyalty_card.h"
#include "manager/manager_scope.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/plain_text.h"
#include "widgets/stat_tile.h"
#include "widgets/status_pill.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(TextRole::TitleSmall));
    return label;
}

// "Mon 5 Jan, 2:03 PM", or "—" for a missing or unreadable instant.
QString when(const QJsonValue& at) {
    // The locale is fixed, so day names and AM/PM stay English whatever the system language is.
    const std::optional<QDateTime> local = Fmt::parse(at);
    return local ? QLocale(QLocale::English, QLocale::UnitedStates).toString(*local, QStringLiteral("ddd d MMM, h:mm AP"))
                 : Fmt::missing;
}

// One dense row: a title and a second line on the left, a trailing view on the right.
// `wrapTitle`: a title that holds a time (a booking's) wraps in a narrow panel instead of being cut.
QWidget* denseRow(const QString& title, const QString& second, QWidget* trailing, QWidget* parent,
                  bool wrapTitle = false) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* first = nullptr;
    if (wrapTitle) {
        first = new QLabel(title, row);
        first->setWordWrap(true);
    } else {
        first = new ElidedLabel(title, row);
    }
    texts->addWidget(first);
    // An empty second line gets no label at all, so a booking row is not padded by a blank line.
    if (!second.isEmpty()) {
        auto* sub = new QLabel(second, row);
        sub->setProperty("tone", "muted");
        sub->setFont(ThemeData::font(TextRole::BodySmall));
        texts->addWidget(sub);
    }
    // The stretch of 1 gives the texts the spare width, and the trailing view keeps its own.
    layout->addLayout(texts, 1);
    // Adding it to the layout makes row its parent, whichever parent the caller created it with,
    // so it is deleted together with the row.
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

// The reload parameter is moved into m_reload here, so the body below must use m_reload; the
// parameter no longer holds a usable value.
CustomerDetailPanel::CustomerDetailPanel(const QJsonObject& reply, Loader::Reload reload, QWidget* parent)
    : QScrollArea(parent), m_reload(std::move(reload)) {
    setObjectName(QStringLiteral("customerDetail"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ManagerState& state = ManagerScope::read(this);
    m_state = &state;
    const ThemeData& theme = ThemeScope::of(this);
    const QJsonObject c = reply.value(QLatin1String("customer")).toObject();
    const qint64 id = json::id(c.value(QLatin1String("id"))).value_or(0);
    // The base for both kinds of write: customer 42 gives "…/customers/42", which the VIP chip
    // patches, and the consent chips add "/whatsapp" to it. A missing id becomes 0.
    const QString path = state.b() + QStringLiteral("/customers/") + QString::number(id);
    // Guards only the controls that write from this panel, the VIP and consent chips. Tiles,
    // favourites, statement and bookings are shown without it.
    const bool manage = state.can(QStringLiteral("customers.manage"));

    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    auto* name = new ElidedLabel(c.value(QLatin1String("name")).toString(), content);
    name->setObjectName(QStringLiteral("customerName"));
    name->setFont(ThemeData::font(TextRole::TitleLarge));
    head->addWidget(name, 1);
    if (manage) {
        const bool vip = c.value(QLatin1String("isVip")).toBool();
        auto* chip = new Chip(QStringLiteral("VIP"), content, QStringLiteral("vipChip"));
        chip->setChecked(vip);
        // The handler keeps the value loaded with the record and sends its opposite: a VIP
        // customer's chip sends {"isVip": false}. A second click before the reload sends the same
        // body again and does not undo the first.
        connect(chip, &QPushButton::clicked, this, [this, chip, path, vip] {
            chip->setChecked(vip);  // the chip follows the record, not the click
            write(QStringLiteral("PATCH"), path, {{QStringLiteral("isVip"), !vip}});
        });
        head->addWidget(chip);
    }
    column->addLayout(head);

    const QJsonValue phone = c.value(QLatin1String("phone"));
    const QJsonValue email = c.value(QLatin1String("email"));
    auto* contact = new QLabel(phone.toString() + QStringLiteral("  ") + email.toString(), content);
    contact->setObjectName(QStringLiteral("contact"));
    // QLabel would otherwise guess the format and could render markup found in a phone or email;
    // this way it shows as typed.
    contact->setTextFormat(Qt::PlainText);
    contact->setFont(ThemeData::font(TextRole::BodySmall));
    contact->setProperty("tone", "muted");
    column->addWidget(contact);
    column->addSpacing(16);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    tiles->addWidget(new StatTile(QStringLiteral("Visits"),
                                  QString::number(c.value(QLatin1String("visitCount")).toInt()), {}, {}, std::nullopt,
                                  content),
                     1);
    // Only a string balanceDue is passed on as an amount; null, a number or an absent field goes
    // to state.money as nullopt. When a MoneyFormatError is thrown, owes keeps the missing sign
    // set here.
    QString owes = Fmt::missing;
    try {
        const QJsonValue due = c.value(QLatin1String("balanceDue"));
        owes = state.money(due.isString() ? std::optional<QString>(due.toString()) : std::nullopt).format();
    } catch (const MoneyFormatError&) {
    }
    tiles->addWidget(new StatTile(QStringLiteral("Owes"), owes, {}, {}, QColor::fromRgba(tokens::warning), content), 1);
    column->addLayout(tiles);
    column->addSpacing(16);

    // A sale raises a bill to collect: the "Owes" tile, the card and the list's row all show it at once.
    column->addWidget(new CustomerLoyaltyCard(
        id,
        [reload = m_reload] {
            // The reload may be empty, so it is tested before the call. The lambda has its own
            // copy and does not reach back into the panel.
            if (reload)
                reload();
        },
        content));
    column->addSpacing(16);

    // The consent chips concern WhatsApp, so they need a phone: a null or absent one leaves out
    // the whole block together with its spacing.
    if (manage && phone.isString()) {
        auto* consent = new QWidget(content);
        auto* flow = new FlowLayout(consent, 8);
        // The field read from the record and the field sent can differ, hence two keys. With
        // whatsappOptOut true, the second chip starts checked and a click posts {"optOut": false}.
        // Capturing by reference is fine here because this helper is only called inside the
        // constructor.
        const auto consentChip = [&](const QString& label, const QString& icon, const QString& tip, const char* key,
                                     const char* bodyKey, const QString& objectName) {
            const bool on = c.value(QLatin1String(key)).toBool();
            auto* chip = new Chip(label, consent, objectName);
            chip->setIcon(Icons::icon(icon, theme.colors.onSurfaceVariant, 16));
            chip->setToolTip(tip);
            chip->setChecked(on);
            // Unlike the helper around it, this handler runs long after the constructor has ended,
            // so it captures by value. bodyKey is a bare pointer, so callers must pass a string
            // literal, which lives as long as the program.
            connect(chip, &QPushButton::clicked, this, [this, chip, path, on, bodyKey] {
                chip->setChecked(on);
                write(QStringLiteral("POST"), path + QStringLiteral("/whatsapp"), {{QLatin1String(bodyKey), !on}});
            });
            flow->addWidget(chip);
        };
        consentChip(QStringLiteral("Offers on WhatsApp"), QStringLiteral("campaign"),
                    QStringLiteral("The customer agreed to receive offers (campaigns)"), "marketingOptIn",
                    "marketingOptIn", QStringLiteral("offersChip"));
        consentChip(QStringLiteral("No WhatsApp messages"), QStringLiteral("notifications_off"),
                    QStringLiteral("Set automatically when the customer replies STOP"), "whatsappOptOut", "optOut",
                    QStringLiteral("optOutChip"));
        column->addWidget(consent);
        column->addSpacing(16);
    }

    // Without favourites the heading goes too, whereas Statement and Bookings keep their headings
    // even when they have no rows.
    const QJsonArray favourites = c.value(QLatin1String("favouriteServices")).toArray();
    if (!favourites.isEmpty()) {
        column->addWidget(heading(QStringLiteral("Favourite services"), content));
        column->addSpacing(8);
        auto* box = new QWidget(content);
        box->setObjectName(QStringLiteral("favourites"));
        auto* flow = new FlowLayout(box, 4);
        for (const QJsonValue& f : favourites) {
            const QJsonObject o = f.toObject();
            // A service "Cut" with times 3 reads "Cut ×3".
            auto* chip = new Chip(o.value(QLatin1String("name")).toString() + QStringLiteral(" \u00D7") +
                                      QString::number(o.value(QLatin1String("times")).toInt()),
                                  box, {}, false);
            // These chips only inform and have no click handler, so the Tab key passes over them.
            chip->setFocusPolicy(Qt::NoFocus);
            flow->addWidget(chip);
        }
        column->addWidget(box);
        column->addSpacing(16);
    }

    column->addWidget(heading(QStringLiteral("Statement"), content));
    auto* statement = new QWidget(content);
    statement->setObjectName(QStringLiteral("statement"));
    auto* lines = new QVBoxLayout(statement);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    const QString currency = state.currency();
    // Each amount is parsed on its own, so a malformed one shows the missing sign in its place and
    // the other lines of the statement are still drawn.
    const auto shown = [&currency](const QJsonValue& amount) {
        try {
            return Money::parse(amount.toString(), currency).format();
        } catch (const MoneyFormatError&) {
            return Fmt::missing;
        }
    };
    // Entries are shown in the order of the reply; nothing is sorted or added up here, and the
    // balance under each amount is the one the server sent.
    for (const QJsonValue& e : c.value(QLatin1String("ledger")).toArray()) {
        const QJsonObject o = e.toObject();
        auto* amounts = new QWidget(statement);
        auto* stack = new QVBoxLayout(amounts);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* amount = new QLabel(shown(o.value(QLatin1String("amount"))), amounts);
        QFont strong = ThemeData::font(TextRole::BodyMedium);
        strong.setWeight(QFont::DemiBold);
        amount->setFont(strong);
        amount->setAlignment(Qt::AlignRight);
        auto* balance = new QLabel(QStringLiteral("bal ") + shown(o.value(QLatin1String("balance"))), amounts);
        balance->setFont(ThemeData::font(TextRole::LabelSmall));
        balance->setProperty("tone", "muted");
        balance->setAlignment(Qt::AlignRight);
        stack->addWidget(amount);
        stack->addWidget(balance);
        lines->addWidget(denseRow(o.value(QLatin1String("description")).toString(), when(o.value(QLatin1String("at"))),
                                  amounts, statement));
    }
    column->addWidget(statement);
    column->addSpacing(16);

    column->addWidget(heading(QStringLiteral("Bookings"), content));
    auto* bookings = new QWidget(content);
    bookings->setObjectName(QStringLiteral("bookings"));
    auto* rows = new QVBoxLayout(bookings);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const QJsonValue& b : c.value(QLatin1String("bookings")).toArray()) {
        const QJsonObject o = b.toObject();
        // The time is part of the title, as in "B12 · Mon 5 Jan, 2:03 PM", which is why the second
        // line is empty and the title may wrap.
        rows->addWidget(denseRow(o.value(QLatin1String("ref")).toString() + QStringLiteral(" \u00B7 ") +
                                     when(o.value(QLatin1String("at"))),
                                 {}, StatusPill::booking(o.value(QLatin1String("status")).toString(), bookings),
                                 bookings, true));
    }
    column->addWidget(bookings);
    column->addStretch();
    // Comes after the layout has been installed on content: QScrollArea needs the widget to have
    // its layout by the time it is set, or the widget will not be visible.
    setWidget(content);
}

// Arguments are taken by value because the click handler that passed them returns at the first
// suspension. "PATCH" selects patch, and every other method string is sent as a POST.
QCoro::Task<void> CustomerDetailPanel::write(QString method, QString path, QJsonObject body) {
    // Copied to a QPointer so that a state already destroyed is seen as null and nothing is sent.
    QPointer<ManagerState> state = m_state;
    if (!state)
        co_return;
    auto alive = guard(this);
    try {
        if (method == QLatin1String("PATCH"))
            co_await state->api().patch(path, body);
        else
            co_await state->api().post(path, body);
    } catch (const std::exception& error) {
        // The chip keeps the stored state; the user learns why nothing changed.
        if (alive)
            showError(this, error);
        co_return;
    }
    // alive has to be tested first, since m_reload belongs to the panel and may have gone with it
    // during the request. Nothing touches the panel after this await, so the reload is free to
    // replace it.
    if (alive && m_reload)
        co_await m_reload();
}

}  // namespace tavimo
