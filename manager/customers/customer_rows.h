#pragma once
// The customer book's rows, decoded from the service's reply off the UI thread. A row keeps only what
// the list paints, in compact form (amounts as hundredths), so a book of 100,000 customers costs a few
// megabytes once the reply's bytes are gone. Texts are formatted only when a row is painted.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tavimo {

struct CustomerRow {
    qint64 id = 0;
    QString name;
    QString contact;              // the phone, else the e-mail, else empty
    int visits = 0;
    std::optional<qint64> spent;  // hundredths; none when the amount did not read
    std::optional<qint64> owed;
    std::optional<QDateTime> lastVisit;
    bool vip = false;
};

// Reads {"customers": [ {...}, ... ]} one customer object at a time and hands the rows over in batches
// (the first batch small, so the list paints at once). Returns false, with `error` set, when the reply is
// not such a list; rows handed over before that stay valid. A customer without a readable "id" is skipped.
bool decodeCustomerRows(const QByteArray& reply, const std::function<void(QList<CustomerRow>)>& batch,
                        QString* error = nullptr, int firstBatch = 60, int batchSize = 2000);

// "1234.50" → 123450; none for anything that is not an amount of the service.
std::optional<qint64> hundredths(const QString& text);

}  // namespace tavimo
