#pragma once
// The membership plans of the loyalty tab: one card per plan (on sale or not) with its edit and
// stop/sell-again buttons, and "New membership".

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <optional>

namespace tavimo {

class Loader;

class MembershipPlans : public QWidget {
public:
    explicit MembershipPlans(QWidget* parent = nullptr);

    struct Form {
        QString name, price, days, discount;
    };
    // The first failing check's message, in the dialog's order; none when the form may be sent.
    static std::optional<QString> check(const Form& form);
    // {"name", "price" (two decimals), "durationDays", "discountPercent" (trimmed, as typed)}.
    static QJsonObject body(const Form& form);

    Loader* loader() const { return m_loader; }

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply);
    QCoro::Task<void> edit(std::optional<QJsonObject> plan);
    QCoro::Task<void> toggle(QJsonObject plan);

    Loader* m_loader = nullptr;
};

}  // namespace tavimo
