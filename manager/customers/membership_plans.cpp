/*
 * Loads the membership plans, shows each as a card, and lets a user with the right create, change,
 * stop or resume them. The loader made in the constructor hands each reply to build(), whose
 * buttons lead to edit() and toggle(). Both send one request and, if it succeeds while the widget
 * still exists, reload the list, so the cards are not patched in place. In the dialog, savePlan()
 * runs check() before body(), and that order matters because body() refuses nothing.
 */
#include "manager/customers/membership_plans.h"

#include "api/api_client.h"
#include "api/request_key.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "platform/guard.h"
#include "format/format.h"
#include "theme/theme_scope.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/salon_art.h"
#include "widgets/section.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

constexpr QRgb kSparklePink = 0xFFE8205E;

// Lets a price be typed with grouping, so "1,500" and "1 500" are both checked as "1500". Only
// check() uses this; body() gives the text as typed to Money.
QString plainPrice(const QString& text) {
    QString out = text.trimmed();
    out.remove(QLatin1Char(','));
    out.remove(QLatin1Char(' '));
    return out;
}

}  // namespace

// The checks run from name to discount and stop at the first failure, so one message is shown at a
// time.
std::optional<QString> MembershipPlans::check(const Form& form) {
    if (form.name.trimmed().size() < 2)
        return QStringLiteral("Give the membership a name, for example Gold.");
    // One to ten digits, then at most two decimals: "1500.5" passes, while "1500.505" and ".5" do
    // not. The pattern lets a minus through, and the test below then refuses all of those but
    // exactly "-0".
    static const QRegularExpression amount(QStringLiteral("^-?\\d{1,10}(\\.\\d{1,2})?$"));
    const QString price = plainPrice(form.price);
    if (!amount.match(price).hasMatch() || (price.startsWith(QLatin1Char('-')) && price != QStringLiteral("-0")))
        return QStringLiteral("Enter the price, for example 1500 (0 for free).");
    bool whole = false;
    const int days = form.days.trimmed().toInt(&whole);
    // toInt() fails on an empty text and on "30.5", so both get the same message as a number
    // outside 1 to 3650.
    if (!whole || days < 1 || days > 3650)
        return QStringLiteral("Valid for: enter the number of days, for example 30.");
    bool number = false;
    const double discount = form.discount.trimmed().toDouble(&number);
    if (!number || discount < 0 || discount > 100)
        return QStringLiteral("Discount must be between 0 and 100 percent.");
    return std::nullopt;
}

// Expects a form that check() has accepted. It reports no errors itself: a price Money cannot read
// becomes "0.00", and days that are not a whole number become 0. Days go out as a JSON number but
// the discount as text, the same types that edit() reads back.
QJsonObject MembershipPlans::body(const Form& form) {
    const std::optional<Money> price = Money::tryParseInput(form.price);
    return {{QStringLiteral("name"), form.name.trimmed()},
            {QStringLiteral("price"), price ? Money(qAbs(price->minor())).toApi() : QStringLiteral("0.00")},
            {QStringLiteral("durationDays"), form.days.trimmed().toInt()},
            {QStringLiteral("discountPercent"), form.discount.trimmed()}};
}

MembershipPlans::MembershipPlans(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("membershipPlans"));
    // The loader is kept because toggle() and edit() call reload() on it after a successful
    // change.
    m_loader = fillWithBusinessGet(this, QStringLiteral("/membership-plans"),
                                   [this](QWidget* p, const QJsonObject& reply) { return build(p, reply); });
}

// Makes a fresh widget tree from one reply. What the buttons need later is copied into their
// handlers, as the reply is only borrowed for this call.
QWidget* MembershipPlans::build(QWidget* parent, const QJsonObject& reply) {
    ManagerState& state = ManagerScope::read(this);
    const ThemeData& theme = ThemeScope::of(this);
    // Without this right the cards are for reading only: the edit, status and "New membership"
    // buttons are not built at all.
    const bool manage = state.can(QStringLiteral("loyalty.manage"));
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* intro = new QLabel(QStringLiteral("Sell a membership from a customer's page (Customers). While it is active, "
                                            "its discount comes off every bill by itself."),
                             body);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(4);
    const QJsonArray plans = reply.value(QLatin1String("plans")).toArray();
    if (plans.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No memberships yet."), body);
        none->setObjectName(QStringLiteral("noPlans"));
        column->addWidget(none);
    }
    for (const QJsonValue& value : plans) {
        const QJsonObject plan = value.toObject();
        auto* card = new QFrame(body);
        card->setProperty("card", true);
        card->setObjectName(QStringLiteral("plan-") + QString::number(plan.value(QLatin1String("id")).toInteger()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(12);
        auto* sparkle = new SalonObjectView(SalonObject::Sparkle, 30, QColor::fromRgba(kSparklePink), false, card);
        sparkle->setObjectName(QStringLiteral("planSparkle"));
        sparkle->setTintedSparkle(true);  // the plans' own pink mark, not the cream of the headers
        row->addWidget(sparkle);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(plan.value(QLatin1String("name")).toString() + QStringLiteral(" \u00B7 ") +
                                     plan.value(QLatin1String("discountPercent")).toString() + QStringLiteral("% off"),
                                 card);
        // The name is free text. A QLabel left to guess the format could take a name with tags in
        // it for markup and not show it as typed.
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setWeight(QFont::Bold);
        title->setFont(bold);
        // A price that does not parse leaves the placeholder on its own card, and the other plans
        // are still listed.
        QString price = Fmt::missing;
        try {
            price = Money::parse(plan.value(QLatin1String("price")).toString(), state.currency()).format();
        } catch (const MoneyFormatError&) {
        }
        // Any status other than "active" counts as not on sale. The plan's own "active" key, read
        // below, is something else: the number of members.
        const bool onSale = plan.value(QLatin1String("status")).toString() == QLatin1String("active");
        auto* second = new QLabel(price + QStringLiteral(" for ") +
                                      QString::number(plan.value(QLatin1String("durationDays")).toInt()) +
                                      QStringLiteral(" days \u00B7 ") +
                                      QString::number(plan.value(QLatin1String("active")).toInt()) +
                                      QStringLiteral(" active members") + (onSale ? QString() : QStringLiteral(" \u00B7 not on sale")),
                                  card);
        second->setObjectName(QStringLiteral("planLine"));
        second->setProperty("tone", "muted");
        texts->addWidget(title);
        texts->addWidget(second);
        row->addLayout(texts, 1);
        if (manage) {
            // Buttons join the row in the order of the calls. They show only an icon, so the tip
            // also serves as the accessible name. The captures by reference hold because the
            // lambda is used only within build().
            const auto iconButton = [&](const QString& icon, const QString& tip, const QString& name) {
                auto* b = new QToolButton(card);
                b->setObjectName(name);
                b->setIcon(Icons::icon(icon, theme.colors.onSurfaceVariant, 20));
                b->setToolTip(tip);
                b->setAccessibleName(tip);
                b->setAutoRaise(true);
                row->addWidget(b);
                return b;
            };
            runOnPress(iconButton(QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("editPlan")),
                       [this, plan] { return edit(plan); });
            // The icon and tip name what a press will do, not the present status: a plan on sale
            // shows "Stop selling". The task may be dropped here, because a QCoro task starts at
            // once and runs on without its handle.
            connect(iconButton(onSale ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                               onSale ? QStringLiteral("Stop selling") : QStringLiteral("Sell again"),
                               QStringLiteral("planStatus")),
                    &QToolButton::clicked, this, [this, plan] { toggle(plan); });
        }
        column->addWidget(card);
    }
    // Stays null for a user who may not manage plans, and is passed to Section that way.
    QPushButton* add = nullptr;
    if (manage) {
        add = new QPushButton(QStringLiteral("New membership"), parent);
        add->setObjectName(QStringLiteral("newPlan"));
        add->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.onPrimary, 18));
        connect(add, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    }
    return new Section(QStringLiteral("Memberships"), body, add, 16, parent);
}

// Sends the opposite of the status the card was built with: "active" becomes "inactive", and
// anything else becomes "active". The plan is taken by value so that the coroutine owns its copy
// while it waits; a reference into the handler could dangle.
QCoro::Task<void> MembershipPlans::toggle(QJsonObject plan) {
    QPointer<ManagerState> state = &ManagerScope::read(this);
    // The widget can be destroyed while the request runs, so this is tested after the wait before
    // any member is touched.
    auto alive = guard(this);
    const bool onSale = plan.value(QLatin1String("status")).toString() == QLatin1String("active");
    QJsonObject body;
    body.insert(QLatin1String("status"), onSale ? QLatin1String("inactive") : QLatin1String("active"));
    const QString where =
        state->b() + QStringLiteral("/membership-plans/") + QString::number(plan.value(QLatin1String("id")).toInteger());
    try {
        co_await state->api().patch(where, body);
    } catch (const std::exception& error) {
        // The list stays as it was; the user learns why.
        if (alive)
            showError(this, error);
        co_return;
    }
    // The card's icon, tip and line all depend on the status, so the list is fetched again rather
    // than adjusted.
    if (alive)
        co_await m_loader->reload();
}

namespace {

// Runs once for each press of the dialog's save button. It gives back the text of a refusal, or
// none when there is nothing to refuse; a failed request leaves as an exception for the caller.
// The fields are plain pointers, so all four are read before the first co_await and not touched
// after it.
QCoro::Task<std::optional<QString>> savePlan(QPointer<ManagerState> state, QString where, bool isNew,
                                             FormField* name, FormField* price, FormField* days,
                                             FormField* discount, std::shared_ptr<RequestKey> key) {
    const MembershipPlans::Form current{name->text(), price->text(), days->text(), discount->text()};
    if (const auto refusal = MembershipPlans::check(current))
        co_return refusal;
    if (!state)
        co_return std::nullopt;
    const QJsonObject sent = MembershipPlans::body(current);
    // Repeating a create could make a second plan, so the POST carries the form's key. A PATCH
    // sends the same values to the same plan, so repeating it changes nothing more.
    if (isNew)
        co_await postKeyed(state->api(), where, sent, key);
    else
        co_await state->api().patch(where, sent);
    co_return std::nullopt;
}

}  // namespace

// Serves both cases: without a plan the form creates one, with a plan it changes that one. The
// plan is held by value because the title and fields are filled from it inside a coroutine.
QCoro::Task<void> MembershipPlans::edit(std::optional<QJsonObject> plan) {
    QPointer<ManagerState> state = &ManagerScope::read(this);
    auto alive = guard(this);
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* name = new FormField(QStringLiteral("Name (e.g. Gold, Bridal)"), form);
    column->addWidget(name);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* price = new FormField(QStringLiteral("Price (\u20B9)"), form);
    auto* days = new FormField(QStringLiteral("Valid for (days)"), form);
    auto* discount = new FormField(QStringLiteral("Discount %"), form);
    price->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    days->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    discount->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(price, 1);
    row->addWidget(days, 1);
    row->addWidget(discount, 1);
    column->addLayout(row);
    if (plan) {
        name->setText(plan->value(QLatin1String("name")).toString());
        price->setText(plan->value(QLatin1String("price")).toString());
    }
    // For a new plan both lookups give a null value, so the form starts with 30 days and 10
    // percent. A loaded plan keeps its own values only if the days are a JSON number and the
    // discount a text, for example 90 and "12.5".
    const QJsonValue d = plan ? plan->value(QLatin1String("durationDays")) : QJsonValue();
    days->setText(d.isDouble() ? QString::number(d.toInt()) : QStringLiteral("30"));
    const QJsonValue p = plan ? plan->value(QLatin1String("discountPercent")) : QJsonValue();
    discount->setText(p.isString() ? p.toString() : QStringLiteral("10"));
    name->input()->setFocus();

    // Worked out before the dialog opens, so every press goes to the same address even if the
    // state changes meanwhile.
    const QString where = plan ? state->b() + QStringLiteral("/membership-plans/") +
                                     QString::number(plan->value(QLatin1String("id")).toInteger())
                               : state->b() + QStringLiteral("/membership-plans");
    const bool isNew = !plan;
    const QString title = isNew ? QStringLiteral("New membership")
                                : QStringLiteral("Edit ") + plan->value(QLatin1String("name")).toString();
    SaveDialogOptions options;
    options.width = 440;
    // The save step is a named value: GCC 12 destroys a lambda built inside a co_await expression twice.
    // One key for this form's presses, kept while a press has no clear outcome.
    const auto key = std::make_shared<RequestKey>();
    const SaveOperation save = [state, where, isNew, name, price, days, discount, key] {
        return savePlan(state, where, isNew, name, price, days, discount, key);
    };
    const bool saved = co_await saveDialog(this, form, save, title, options);
    // The guard is tested first, since m_loader is a member and may be gone after the wait. A
    // dialog closed without saving causes no fetch.
    if (alive && saved)
        co_await m_loader->reload();
}

}  // namespace tavimo
