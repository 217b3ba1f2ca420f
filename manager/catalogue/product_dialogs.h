#pragma once
// The stock dialogs of the Products page: one change of a product's stock at the branch (a count, use in
// services, a correction), and the product form (new or edited, with a new category and opening stock).
// Each saves once per press: Save waits for the answer before it can be pressed again.

#include "api/json_body.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

namespace tavimo {

class ManagerState;

// The adjustment the dialog sends for `mode` ("count", "service_use", "adjustment") and the typed texts.
JsonBody adjustmentBody(const QString& mode, qint64 productId, const QString& quantity, const QString& reason);
// True when saved.
QCoro::Task<bool> adjustDialog(QWidget* context, ManagerState& state, QJsonObject product);

struct ProductInputs {
    QString name, sku, barcode, unit, sellingPrice, purchasePrice;
    std::optional<qint64> categoryId, supplierId;
    bool retail = true;
    QString openingStock;  // new products only
};
// The product body in the service's key order; `branchId` for the opening stock of a new product.
JsonBody productBody(const ProductInputs& inputs, bool creating, std::optional<qint64> branchId,
                        const QString& currency);
// Loads the categories and suppliers, then shows the form; true when saved, false when cancelled or when
// a list could not be loaded (the form then does not open).
QCoro::Task<bool> productDialog(QWidget* context, ManagerState& state, std::optional<QJsonObject> product = {});

// A supplier created or edited; true when saved.
QCoro::Task<bool> supplierDialog(QWidget* context, ManagerState& state, std::optional<QJsonObject> supplier = {});
JsonBody supplierBody(const QString& name, const QString& contact, const QString& phone, const QString& email,
                         const QString& taxId, const QString& address);

}  // namespace tavimo
