#pragma once
// The "Offers & coupons" page: the salon's discount codes as a grid of cards. "New offer" and a card's
// "Edit" open the offer dialog; a card pauses, resumes or ends its offer (ending asks first) and hands a
// ready sentence about it to WhatsApp. Offers belong to the business, not to a branch.

#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <optional>

namespace tavimo {

class ManagerState;
class PageScaffold;

class OffersScreen : public QWidget {
    Q_OBJECT
public:
    explicit OffersScreen(QWidget* parent = nullptr);

    // The loader's key: the reload counter.
    QString loaderKey() const { return QString::number(m_counter); }
    Loader* loader() const { return m_loader; }

    // The offer dialog (none: a new offer); a new offer raises the counter, an edit reloads.
    QCoro::Task<void> edit(std::optional<QJsonObject> offer);
    // Pauses an active offer, makes any other active again; reloads, or shows why not.
    QCoro::Task<void> toggle(QJsonObject offer);
    // Asks, then ends the offer and reloads; a refusal is shown.
    QCoro::Task<void> end(QJsonObject offer);
    void share(const QJsonObject& offer);

private:
    QWidget* build(QWidget* parent, const QJsonObject& loaded);

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    Loader* m_loader = nullptr;
    int m_counter = 0;
};

}  // namespace tavimo
