#pragma once
// The Suppliers tab of the Products page: the distributors the business buys from, with their products
// and this year's purchases, edited in the supplier dialog and removed after a question.

#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

namespace tavimo {

class ManagerState;

class SuppliersTab : public QWidget {
    Q_OBJECT
public:
    SuppliersTab(ManagerState& state, QVariant identity, QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }

    static QString subtitle(const QJsonObject& supplier, const QString& currency);

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload);
    QCoro::Task<void> edit(QJsonObject supplier, Loader::Reload reload);
    QCoro::Task<void> remove(QJsonObject supplier, Loader::Reload reload);

    ManagerState* m_state;
    Loader* m_loader;
};

}  // namespace tavimo
