#pragma once
// The two dialogs of the Services page: a service added or edited (the service's own checks answer under
// the fields), and a package made, changed or deleted, with what its services cost separately.
//
//     if (co_await ServiceDialog::open(this, state, service, categories, taxRates)) reload();

#include "api/json_body.h"
#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tavimo {

class Chip;
class FormDropDown;
class FormField;
class ManagerState;

class ServiceDialog : public QWidget {
    Q_OBJECT
public:
    ServiceDialog(ManagerState& state, std::optional<QJsonObject> service, QList<QJsonObject> categories,
                  QList<QJsonObject> taxRates, QWidget* parent = nullptr);

    // True once saved; false when cancelled or dismissed.
    static QCoro::Task<bool> open(QWidget* context, ManagerState& state, std::optional<QJsonObject> service,
                                  QList<QJsonObject> categories, QList<QJsonObject> taxRates);

    // The body Save sends now.
    JsonBody body() const;
    QPushButton* saveButton() const { return m_save; }
    const QMap<QString, QString>& fieldErrors() const { return m_errors; }

signals:
    void saveEnded();

private:
    QCoro::Task<void> save();
    void showErrors();

    ManagerState* m_state;
    std::optional<QJsonObject> m_service;
    QMap<QString, QString> m_errors;  // of the last failed save
    bool m_saving = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a save has no clear outcome
    FormField* m_name;
    FormDropDown* m_category;
    FormField* m_price;
    FormField* m_offer;
    FormField* m_minutes;
    FormDropDown* m_tax;
    QPlainTextEdit* m_description;
    QCheckBox* m_home;
    QCheckBox* m_active;
    QPushButton* m_save;
};

class PackageDialog : public QWidget {
    Q_OBJECT
public:
    PackageDialog(ManagerState& state, std::optional<QJsonObject> package, QList<QJsonObject> services,
                  QWidget* parent = nullptr);

    static QCoro::Task<bool> open(QWidget* context, ManagerState& state, std::optional<QJsonObject> package,
                                  QList<QJsonObject> services);

    JsonBody body() const;
    const QList<qint64>& picked() const { return m_picked; }
    // What the chosen services cost separately, in hundredths.
    qint64 separateSum() const;
    // The package price reads as an amount, the sum is above 0 and the price is not below it.
    bool savesNothing() const;
    QLabel* separateLine() const { return m_separate; }
    QPushButton* saveButton() const { return m_save; }

signals:
    void saveEnded();

private:
    QCoro::Task<void> save();
    QCoro::Task<void> remove();
    void refresh();

    ManagerState* m_state;
    std::optional<QJsonObject> m_package;
    QList<QJsonObject> m_services;
    QList<qint64> m_picked;  // in the order chosen
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a save has no clear outcome
    FormField* m_name;
    FormField* m_price;
    QPlainTextEdit* m_description;
    QCheckBox* m_active = nullptr;
    QLabel* m_separate;
    QPushButton* m_save;
};

}  // namespace tavimo
