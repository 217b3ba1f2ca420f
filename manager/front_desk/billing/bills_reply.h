#pragma once
// The reply of the bills list read into the list's rows, off the UI thread: a branch's whole history is
// megabytes of JSON, tens of thousands of bills.

#include "manager/front_desk/billing/bills_list.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>

namespace tavimo {

struct BillsReply {
    // The reply's members but the list; none when the reply is no JSON object (the page then fails).
    std::optional<QJsonObject> reply;
    // Every bill's row in the reply's order; none when an amount did not read (`failure` says which).
    std::optional<BillsModel::Rows> rows;
    ColumnWeights columns;  // fitted to the rows
    std::exception_ptr failure;

    // Touches no widget (fonts only), so it may run on any thread; a long list is read on a few at once.
    static BillsReply read(const QByteArray& bytes, const QString& currency);
};

}  // namespace tavimo
