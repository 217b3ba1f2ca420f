/*
 * Shows a customer's points and active memberships, and lets staff sell a membership or adjust the
 * points. A loader fetches the loyalty record and build() turns the reply into a section whose
 * buttons depend on the user's permissions. sell() and adjust() are coroutines that wait on the
 * service or a dialog, so they check that the card still exists before touching it again. Both
 * post with a request key held by the card. After a success the loader reloads, unless a sale
 * hands over to the owner's callback.
 */
#include "manager/customers/customer_loyalty_card.h"

#include "format/format.h"
#include "api/api_client.h"
#include "api/request_key.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/plain_text.h"
#include "widgets/section.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// For customer 42 and the rest "/loyalty" this gives state.b() followed by
// "/customers/42/loyalty".
QString path(const ManagerState& state, qint64 id, const QString& rest = {}) {
    return state.b() + QStringLiteral("/customers/") + QString::number(id) + rest;
}

// "d MMM yyyy", "—" when missing, the text itself when it is not a date.
QString endDate(const QJsonValue& value) {
    if (!value.isString())
        return Fmt::missing;
    // "2025-03-07" becomes "7 Mar 2025". The locale is fixed, so month names do not follow the
    // system's language.
    const QDate date = QDate::fromString(value.toString(), Qt::ISODate);
    return date.isValid() ? QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("d MMM yyyy"))
                          : value.toString();
}

// Turns an unreadable amount into the missing mark, so one bad price does not stop the whole plan
// chooser from opening.
QString formatted(const QString& amount, const QString& currency) {
    try {
        return Money::parse(amount, currency).format();
    } catch (const MoneyFormatError&) {
        return Fmt::missing;
    }
}

}  // namespace

// `worth` arrives already formatted. Points absent from the reply read as 0, so the line is
// complete even for an empty object.
QString CustomerLoyaltyCard::pointsLine(const QJsonObject& loyalty, const QString& worth) {
    return QString::number(loyalty.value(QLatin1String("points")).toInteger()) + QStringLiteral(" points \u00B7 worth ") +
           worth + QStringLiteral(" \u00B7 ") + QString::number(loyalty.value(QLatin1String("lifetimePoints")).toInteger()) +
           QStringLiteral(" earned in total");
}

// Reads the discount and the price as JSON strings; a number in either place would come out as
// empty text. A plan may read "Gold · 10% off · (price) / 365 days".
QString CustomerLoyaltyCard::planOption(const QJsonObject& plan, const QString& currency) {
    return plan.value(QLatin1String("name")).toString() + QStringLiteral(" \u00B7 ") +
           plan.value(QLatin1String("discountPercent")).toString() + QStringLiteral("% off \u00B7 ") +
           formatted(plan.value(QLatin1String("price")).toString(), currency) + QStringLiteral(" / ") +
           QString::number(plan.value(QLatin1String("durationDays")).toInt()) + QStringLiteral(" days");
}

// Returns the message to show, or nothing when the input may be sent. " -20 " passes after
// trimming; "1.5", an empty text, 0 and a number too large for 64 bits are refused. The reason is
// measured trimmed as well, so " ab " counts as 2 letters and is too short.
std::optional<QString> CustomerLoyaltyCard::checkAdjustment(const QString& points, const QString& reason) {
    bool whole = false;
    const qlonglong value = points.trimmed().toLongLong(&whole);
    if (!whole || value == 0)
        return QStringLiteral("Enter the points as a whole number, for example 50 or -20.");
    if (reason.trimmed().size() < 3)
        return QStringLiteral("Give a short reason (at least 3 letters).");
    return std::nullopt;
}

namespace {

// A free coroutine with parameters by value: its frame keeps its own copies during the wait,
// whereas a coroutine lambda would depend on its closure staying alive.
QCoro::Task<QJsonObject> loadLoyalty(QPointer<ManagerState> state, QString where) {
    if (!state)
        co_return QJsonObject();
    co_return co_await state->api().get(where);
}

}  // namespace

CustomerLoyaltyCard::CustomerLoyaltyCard(qint64 customerId, std::function<void()> sold, QWidget* parent)
    : QWidget(parent), m_id(customerId), m_sold(std::move(sold)) {
    setObjectName(QStringLiteral("loyaltyCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<ManagerState> state = &ManagerScope::read(this);
    const QString where = path(*state, m_id, QStringLiteral("/loyalty"));
    // Reloading runs the fetch and build() again, which is how an adjustment or a sale becomes
    // visible on the card.
    m_loader =
        new Loader([state, where] { return loadLoyalty(state, where); },
                   [this](QWidget* p, const QJsonObject& reply, Loader::Reload) { return build(p, reply); },
                   QStringLiteral("loyalty-") + QString::number(m_id), this);
    column->addWidget(m_loader);
}

QWidget* CustomerLoyaltyCard::build(QWidget* parent, const QJsonObject& loyalty) {
    ManagerState& state = ManagerScope::read(this);
    const ThemeData& theme = ThemeScope::of(this);
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Stays the missing mark if the amount cannot be read: the exception is swallowed on purpose,
    // so the points and memberships still show.
    QString worth = Fmt::missing;
    try {
        const QJsonValue w = loyalty.value(QLatin1String("pointsWorth"));
        worth = state.money(w.isString() ? std::optional<QString>(w.toString()) : std::nullopt).format();
    } catch (const MoneyFormatError&) {
    }
    auto* points = new QLabel(pointsLine(loyalty, worth), body);
    points->setObjectName(QStringLiteral("pointsLine"));
    points->setWordWrap(true);
    column->addWidget(points);
    // Memberships in any state but "active" are left out, so a customer without an active one sees
    // just the points line.
    for (const QJsonValue& m : loyalty.value(QLatin1String("memberships")).toArray()) {
        const QJsonObject o = m.toObject();
        if (o.value(QLatin1String("status")).toString() != QLatin1String("active"))
            continue;
        auto* line = new QLabel(QStringLiteral("Member: ") + o.value(QLatin1String("plan")).toString() +
                                    QStringLiteral(" (") + o.value(QLatin1String("discountPercent")).toString() +
                                    QStringLiteral("% off) until ") + endDate(o.value(QLatin1String("endsOn"))),
                                body);
        line->setObjectName(QStringLiteral("membershipLine"));
        // The plan's name comes from the service. Without this, QLabel would guess the format and
        // could render a name that looks like markup.
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        QFont bold = line->font();
        bold.setWeight(QFont::Bold);
        line->setFont(bold);
        column->addWidget(line);
    }
    column->addSpacing(8);
    auto* actions = new QWidget(body);
    auto* flow = new FlowLayout(actions, 8);
    // Without the permission the button is not created at all, rather than shown disabled.
    if (state.can(QStringLiteral("billing.create"))) {
        auto* sellButton = new QPushButton(QStringLiteral("Sell membership"), actions);
        sellButton->setObjectName(QStringLiteral("sellMembership"));
        sellButton->setProperty("variant", "outlined");
        sellButton->setIcon(Icons::icon(QStringLiteral("card_membership"), theme.colors.primary, 18));
        connect(sellButton, &QPushButton::clicked, this, [this] { sell(); });
        flow->addWidget(sellButton);
    }
    if (state.can(QStringLiteral("loyalty.manage"))) {
        auto* adjustButton = new QPushButton(QStringLiteral("Adjust points"), actions);
        adjustButton->setObjectName(QStringLiteral("adjustPoints"));
        adjustButton->setProperty("variant", "text");
        connect(adjustButton, &QPushButton::clicked, this, [this] { adjust(); });
        flow->addWidget(adjustButton);
    }
    column->addWidget(actions);
    return new Section(QStringLiteral("Loyalty"), body, nullptr, 16, parent);
}

// Runs in three waits: fetching the plans, choosing one in a dialog, and posting the sale. The
// card or the state may be gone after each, so neither is used again before a check.
QCoro::Task<void> CustomerLoyaltyCard::sell() {
    QPointer<ManagerState> state = &ManagerScope::read(this);
    auto alive = guard(this);
    QJsonArray plans;
    try {
        const QJsonObject reply = co_await state->api().get(state->b() + QStringLiteral("/membership-plans"));
        // Only active plans are offered; the rest are dropped here, so a list without an active
        // plan leads to the hint below.
        for (const QJsonValue& p : reply.value(QLatin1String("plans")).toArray())
            if (p.toObject().value(QLatin1String("status")).toString() == QLatin1String("active"))
                plans.append(p);
    } catch (const std::exception& error) {
        // The chooser cannot offer anything: say why instead of opening nothing.
        if (alive)
            showError(this, error);
        co_return;
    }
    if (!alive || !state)
        co_return;

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Sell a membership"), content);
    title->setFont(ThemeData::font(TextRole::TitleLarge));
    column->addWidget(title);
    column->addSpacing(8);
    // The dialog still opens with no plans, so the user learns where to create one; it can then
    // only be dismissed.
    if (plans.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Create a membership in Settings \u203A Loyalty first."), content);
        none->setObjectName(QStringLiteral("noPlans"));
        none->setContentsMargins(16, 16, 16, 16);
        column->addWidget(none);
    }
    for (const QJsonValue& p : plans) {
        const QJsonObject plan = p.toObject();
        // A plan name may contain "&", which a button would otherwise swallow as a keyboard
        // shortcut mark.
        auto* option = new QPushButton(escapeMnemonics(planOption(plan, state->currency())), content);
        option->setProperty("variant", "text");
        option->setObjectName(QStringLiteral("plan-") + QString::number(plan.value(QLatin1String("id")).toInteger()));
        const qint64 planId = plan.value(QLatin1String("id")).toInteger();
        // The plan's id is the dialog's result. It is captured by value because `plan` ends with
        // this turn of the loop.
        connect(option, &QPushButton::clicked, content, [content, planId] { DialogHost::finish(content, planId); });
        column->addWidget(option);
    }
    DialogOptions options{.escapeCloses = true, .scrimCloses = true, .title = QStringLiteral("Sell a membership")};
    const std::optional<qint64> chosen = co_await showDialog<qint64>(this, content, std::move(options));
    // No choice means the dialog was dismissed, so nothing is posted.
    if (!alive || !state || !chosen)
        co_return;

    QJsonObject body{{QStringLiteral("planId"), *chosen}};
    // With no branch selected the field is sent as an explicit null rather than left out.
    body.insert(QStringLiteral("branchId"), state->branchId() ? QJsonValue(*state->branchId()) : QJsonValue());
    try {
        // The key of a sale with no clear outcome goes again with the same plan: a retry never raises a
        // second bill.
        const QString where = path(*state, m_id, QStringLiteral("/memberships"));
        // A local share keeps the key alive during the post even if the card, and m_saleKey with
        // it, is destroyed meanwhile.
        const std::shared_ptr<RequestKey> key = m_saleKey;
        co_await postKeyed(state->api(), where, body, key);
    } catch (const std::exception& error) {
        if (alive)
            showError(this, error);
        co_return;
    }
    if (!alive)
        co_return;
    showToast(this, QStringLiteral("Membership added. Its bill is in Billing to collect."));
    if (m_sold) {
        // Called through a copy, because the callback may destroy this card and m_sold would then
        // vanish while it is still running.
        const std::function<void()> sold = m_sold;
        sold();  // may rebuild the detail this card lies in: nothing of this runs after it
        co_return;
    }
    co_await m_loader->reload();
}

namespace {

// A returned text is a refusal of the input, made before anything is sent. A failed post leaves as
// an exception instead.
QCoro::Task<std::optional<QString>> saveAdjustment(QPointer<ManagerState> state, QString where,
                                                   FormField* points, FormField* reason,
                                                   std::shared_ptr<RequestKey> key) {
    if (const auto refusal = CustomerLoyaltyCard::checkAdjustment(points->text(), reason->text()))
        co_return refusal;
    if (!state)
        co_return std::nullopt;
    QJsonObject body;
    // Parsed again without a check, because checkAdjustment() has just accepted the same text and
    // nothing has waited in between. The points go as a JSON number, the reason as "note".
    body.insert(QLatin1String("points"), points->text().trimmed().toLongLong());
    body.insert(QLatin1String("note"), reason->text().trimmed());
    co_await postKeyed(state->api(), where, body, key);
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<void> CustomerLoyaltyCard::adjust() {
    QPointer<ManagerState> state = &ManagerScope::read(this);
    auto alive = guard(this);
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* points = new FormField(QStringLiteral("Points to add (use - to take away)"), form);
    points->setHelper(QStringLiteral("For example 50 or -20"));
    points->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* reason = new FormField(QStringLiteral("Reason (kept in the history)"), form);
    column->addWidget(points);
    column->addWidget(reason);
    points->input()->setFocus();
    const QString where = path(*state, m_id, QStringLiteral("/loyalty/adjust"));
    const QString title = QStringLiteral("Adjust points");
    // The save step is a named value: GCC 12 destroys a lambda built inside a co_await expression twice.
    const std::shared_ptr<RequestKey> key = m_pointsKey;
    // Captures the fields as plain pointers. They are children of the form, so the operation may
    // only run while the form exists.
    const SaveOperation save = [state, where, points, reason, key] {
        return saveAdjustment(state, where, points, reason, key);
    };
    const bool saved = co_await saveDialog(this, form, save, title);
    // `alive` is tested first because the card may have gone while the dialog was open. A
    // dismissed dialog changes nothing, so it causes no reload.
    if (alive && saved)
        co_await m_loader->reload();
}

}  // namespace tavimo
