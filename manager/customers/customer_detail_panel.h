#pragma once
// The right-hand column of the customer book for one customer: name and VIP chip, contact, visits and what
// they owe, the loyalty card, the WhatsApp consent chips, favourite services, the statement and the
// bookings. The three chips write to the service and then reload the panel; a write that fails says so
// and the chip keeps the stored state.

#include "manager/widgets/loader.h"

#include <QJsonObject>
#include <QScrollArea>

namespace tavimo {

class ManagerState;

class CustomerDetailPanel : public QScrollArea {
public:
    CustomerDetailPanel(const QJsonObject& reply, Loader::Reload reload, QWidget* parent = nullptr);

private:
    QCoro::Task<void> write(QString method, QString path, QJsonObject body);

    QPointer<ManagerState> m_state;
    Loader::Reload m_reload;
};

}  // namespace tavimo
