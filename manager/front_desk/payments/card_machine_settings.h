#pragma once
// The "Card machines" tab of the settings page: the salon's card machines of every branch, and the machine
// dialog that adds one or changes one. A machine's app key and username are typed, sent once and never
// read back; the service only says whether it holds them.

#include "api/json_body.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace tavimo {

class Loader;

class CardMachineSettings : public QWidget {
public:
    explicit CardMachineSettings(QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }

    // "Razorpay POS", "Simulator (development)", other codes as they are.
    static QString providerLabel(const QString& provider);
    // "Indiranagar · Razorpay POS · Device EZ-1 · keys missing · switched off".
    static QString machineLine(const QJsonObject& machine, const QString& branchName);

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply);
    QCoro::Task<void> edit(std::optional<QJsonObject> machine, QStringList providers);

    Loader* m_loader = nullptr;
};

// The body the machine dialog sends for what was typed (a new machine when `machine` is none).
struct MachineForm {
    QString name;
    qint64 branchId = 0;
    QString provider;
    QString deviceId;
    QString appKey;
    QString username;
    bool inUse = true;
};
JsonBody machineBody(const MachineForm& form, bool isNew);

// The machine dialog; true once saved.
QCoro::Task<bool> askMachine(QWidget* context, std::optional<QJsonObject> machine, QStringList providers);

}  // namespace tavimo
