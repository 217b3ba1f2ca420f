#pragma once
// The "Loyalty" section of a customer's detail: points, their worth and all earned, the memberships held
// now, and the two actions: sell a membership (a bill to collect) and adjust points by hand with a reason.

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <functional>

namespace tavimo {

class Loader;

class CustomerLoyaltyCard : public QWidget {
public:
    // `sold` runs after a membership is sold, in place of reloading the card: the bill it raised changes
    // what the customer owes, so whoever shows that reloads it with the card.
    explicit CustomerLoyaltyCard(qint64 customerId, std::function<void()> sold = {}, QWidget* parent = nullptr);

    Loader* loader() const { return m_loader; }

    // The points line: "120 points · worth ₹30 · 450 earned in total".
    static QString pointsLine(const QJsonObject& loyalty, const QString& worth);
    // The sale chooser's option for a plan: "Gold · 10% off · ₹1,500 / 30 days".
    static QString planOption(const QJsonObject& plan, const QString& currency);
    // The adjustment's check: a refusal text, or none when {points, note} may be sent.
    static std::optional<QString> checkAdjustment(const QString& points, const QString& reason);

private:
    QWidget* build(QWidget* parent, const QJsonObject& loyalty);
    QCoro::Task<void> sell();
    QCoro::Task<void> adjust();

    qint64 m_id;
    std::function<void()> m_sold;
    Loader* m_loader = nullptr;
    // Kept while a sale or an adjustment has no clear outcome.
    std::shared_ptr<RequestKey> m_saleKey = std::make_shared<RequestKey>();
    std::shared_ptr<RequestKey> m_pointsKey = std::make_shared<RequestKey>();
};

}  // namespace tavimo
