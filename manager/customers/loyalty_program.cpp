/*
 * Shows the business's loyalty point settings as a form with a worked example, and saves what was
 * typed. The constructor starts the load, and build() turns the reply into widgets kept in
 * members; the other instance methods read those members, so they have nothing to work on before a
 * reply. A save goes from form() through check() to body() and then out as a PUT. refreshExample()
 * is shared by loading, the switch, the scope's callback and saving.
 */
#include "manager/customers/loyalty_program.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/customers/loyalty_settings.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/business_loader.h"
#include "platform/guard.h"
#include "widgets/brand.h"
#include "widgets/flow_layout.h"
#include "widgets/notes.h"
#include "widgets/section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Gives none for blank text as well as for "1.5" or a number beyond int, so check() tests for a
// blank before it calls this.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Takes a setting sent either as a number or as text; a missing one becomes an empty field.
QString numberText(const QJsonValue& value) {
    return value.isDouble() ? decimalText(value.toDouble()) : value.toString();
}

}  // namespace

std::optional<QString> LoyaltyProgram::check(const Form& form) {
    // A minimum or an expiry that is not a whole number would be saved as 0 or "never" without a word.
    if (!form.minRedeemPoints.trimmed().isEmpty() && !wholeNumber(form.minRedeemPoints))
        return QStringLiteral("Minimum points to redeem: enter a whole number, for example 100.");
    if (!form.expiryDays.trimmed().isEmpty() && !wholeNumber(form.expiryDays))
        return QStringLiteral("Points expire after (days): enter a whole number of days, or leave it empty for never.");
    return std::nullopt;
}

// Call it only with a form that check() let through, because an unreadable number turns into 0 or
// null here just as a blank one does. " 90 " is sent as the number 90, a blank expiry as null. The
// rates and the percentage go out as the text typed, so 0.25 does not pass through a double.
QJsonObject LoyaltyProgram::body(const Form& form) {
    const std::optional<int> expiry = wholeNumber(form.expiryDays);
    return {{QStringLiteral("enabled"), form.enabled},
            {QStringLiteral("pointsPerUnit"), form.pointsPerUnit},
            {QStringLiteral("pointValue"), form.pointValue},
            {QStringLiteral("minRedeemPoints"), wholeNumber(form.minRedeemPoints).value_or(0)},
            {QStringLiteral("maxRedeemPercent"), form.maxRedeemPercent},
            {QStringLiteral("expiryDays"), expiry ? QJsonValue(*expiry) : QJsonValue()}};
}

LoyaltyProgram::LoyaltyProgram(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loyaltyProgram"));
    // Should the callback come before build() has made the fields, refreshExample() returns early.
    m_state = &ManagerScope::of(this, [this] { refreshExample(); });
    m_loader = fillWithBusinessGet(this, QStringLiteral("/loyalty"),
                                   [this](QWidget* p, const QJsonObject& reply) { return build(p, reply); });
}

QWidget* LoyaltyProgram::build(QWidget* parent, const QJsonObject& reply) {
    const QJsonObject loyalty = reply.value(QLatin1String("loyalty")).toObject();
    const bool manage = m_state && m_state->can(QStringLiteral("loyalty.manage"));
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Added first so it stands on top, but filled at the end of build(), since its text comes from
    // fields made further down.
    m_example = new QLabel(body);
    m_example->setObjectName(QStringLiteral("example"));
    m_example->setWordWrap(true);
    column->addWidget(m_example);

    auto* inputs = new QWidget(body);
    auto* flow = new FlowLayout(inputs, 12);
    const auto input = [&](const QString& label, const QString& help, const QString& text) {
        auto* f = new FormField(label, inputs);
        f->setHelper(help);
        f->setText(text);
        f->setFixedWidth(230);
        flow->addWidget(f);
        return f;
    };
    m_perUnit = input(QStringLiteral("Points per \u20B91 spent"), QStringLiteral("e.g. 1"),
                      numberText(loyalty.value(QLatin1String("pointsPerUnit"))));
    m_value = input(QStringLiteral("Value of 1 point (\u20B9)"), QStringLiteral("e.g. 0.25 means 4 points = \u20B91"),
                    numberText(loyalty.value(QLatin1String("pointValue"))));
    // Formatted as an integer, so an unedited 100 reads "100" and passes check() on saving.
    const QJsonValue least = loyalty.value(QLatin1String("minRedeemPoints"));
    m_least = input(QStringLiteral("Minimum points to redeem"), QStringLiteral("e.g. 100"),
                    least.isDouble() ? QString::number(least.toInteger()) : least.toString());
    m_most = input(QStringLiteral("Points can pay up to (%)"), QStringLiteral("of a bill, e.g. 50"),
                   numberText(loyalty.value(QLatin1String("maxRedeemPercent"))));
    // A null shows as a blank field and body() turns a blank back into null, so "never" survives a
    // load and a save.
    const QJsonValue expiry = loyalty.value(QLatin1String("expiryDays"));
    m_expiry = input(QStringLiteral("Points expire after (days)"), QStringLiteral("without a visit; empty = never"),
                     expiry.isDouble() ? QString::number(expiry.toInteger()) : QString());
    column->addWidget(inputs);

    if (manage) {
        m_save = new GradientButton(QStringLiteral("Save loyalty settings"), body);
        m_save->setObjectName(QStringLiteral("saveLoyalty"));
        m_save->setFixedHeight(54);
        connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
        column->addWidget(m_save, 0, Qt::AlignRight);
        column->addSpacing(8);  // room for the button's glow
    } else {
        m_save = nullptr;
    }

    m_enabled = new QCheckBox(body);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setAccessibleName(QStringLiteral("Loyalty points on"));
    m_enabled->setProperty("switch", true);
    // Set before toggled is connected, so showing the stored value does not set off
    // refreshExample(); it runs once below.
    m_enabled->setChecked(loyalty.value(QLatin1String("enabled")).toBool());
    m_enabled->setEnabled(manage);
    connect(m_enabled, &QCheckBox::toggled, this, [this] { refreshExample(); });
    refreshExample();
    return new Section(QStringLiteral("Loyalty points"), body, m_enabled, 16, parent);
}

void LoyaltyProgram::refreshExample() {
    if (!m_example || !m_perUnit || !m_value)
        return;
    const auto [points, worth] = loyaltyExample(m_perUnit->text(), m_value->text());
    m_example->setText(QStringLiteral("Customers earn points when a bill is fully paid, and spend them as a discount on "
                                      "a later bill. Example with these settings: a \u20B91,000 bill earns ") +
                       points + QStringLiteral(" points, worth \u20B9") + worth + QStringLiteral(" next time."));
}

// Needs the fields build() makes, as it uses them unchecked. Values are matched to Form by
// position and five of them are texts, so a swapped pair would still compile.
LoyaltyProgram::Form LoyaltyProgram::form() const {
    return {m_enabled->isChecked(), m_perUnit->text(), m_value->text(), m_least->text(), m_most->text(),
            m_expiry->text()};
}

QCoro::Task<void> LoyaltyProgram::save() {
    // The isLoading() test keeps a second click from sending another request while one is running.
    if (!m_save || m_save->isLoading() || !m_state || !m_enabled)
        co_return;
    const Form current = form();
    if (const auto refusal = check(current)) {
        showError(this, *refusal);
        co_return;
    }
    // The widget can be destroyed during the wait; the guard tells afterwards whether its members
    // may still be touched.
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    m_save->setLoading(true);
    refreshExample();
    try {
        co_await state->api().put(state->b() + QStringLiteral("/loyalty"), body(current));
        if (alive)
            showToast(this, QStringLiteral("Loyalty settings saved"));
    } catch (const std::exception& error) {
        if (alive)
            showError(this, error);
    }
    if (!alive)
        co_return;
    // Reached after success and failure alike, so a failed save leaves the button ready for
    // another try with the typed texts in place.
    if (m_save)
        m_save->setLoading(false);
    refreshExample();
}

}  // namespace tavimo
