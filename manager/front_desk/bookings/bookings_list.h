#pragma once
// The day's bookings as a list table: time, ref, customer, services, type, status, payment and total, in
// the order the service sent them. Rows are painted by a delegate; only the rows in view are drawn.

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QListView;

namespace tavimo {

class ColumnWeights;
class TableHeader;

class BookingsList : public QWidget {
public:
    // The total shown for a booking's "money"."total" (a text that is no amount reads "—").
    using FormatTotal = std::function<QString(const QJsonValue& total)>;

    static const QStringList& labels();
    static const QList<int>& weights();
    // The columns with the least widths of what is never cut; the header and the rows share them.
    static const ColumnWeights& columns();

    BookingsList(const QList<QJsonObject>& bookings, FormatTotal formatTotal, QWidget* parent = nullptr);

    // The eight cell texts of a booking, as the row shows them (the pills' labels for status and payment).
    static QStringList cells(const QJsonObject& booking, const FormatTotal& formatTotal);

    QListView* view() const { return m_view; }
    TableHeader* header() const { return m_header; }
    int rowCount() const;

private:
    TableHeader* m_header;
    QListView* m_view;
};

}  // namespace tavimo
