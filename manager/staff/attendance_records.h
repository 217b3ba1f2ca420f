#pragma once
// The records view of the attendance page: one painted row per employee and day (no widget per row), with
// "History" and "Correct" as buttons of the row, for the mouse and the keyboard (RowButtons).

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace tavimo {

class RowButtons;

class AttendanceRecordModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { RecordRole = Qt::UserRole + 1 };
    explicit AttendanceRecordModel(QList<QJsonObject> records, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const QJsonObject& record(int row) const { return m_records.at(row); }

    // "2h 5m" from the worked minutes; "On shift" while open (the block under the date).
    static QString workedText(const QJsonObject& record);
    // "In 9:05 AM · Out — · shift 10:00 AM–7:00 PM · breaks 15 min".
    static QString line(const QJsonObject& record);

private:
    QList<QJsonObject> m_records;
};

class AttendanceRecordDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    AttendanceRecordDelegate(bool canCorrect, QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The hit areas of a row: History, and Correct when the user may correct.
    QRect historyRect(const QRect& row) const;
    QRect correctRect(const QRect& row) const;

    RowButtons* buttons() const { return m_buttons; }

    static constexpr int rowHeight = 76;
    static constexpr int gap = 8;

signals:
    void historyRequested(const QJsonObject& record);
    void correctRequested(const QJsonObject& record);

private:
    bool m_canCorrect;
    RowButtons* m_buttons;
};

}  // namespace tavimo
