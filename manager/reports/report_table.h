#pragma once
// The report as a table on a card: one column per column key under its bold title, numbers on the right in
// tabular figures, the totals row last on a tint, both scroll bars always shown, and the line of how many
// rows there are under it. The totals of a long report are added up on a worker thread; the rows show at
// once and the totals row follows.

#include <QFrame>
#include <QJsonArray>
#include <QStringList>
#include <QStyledItemDelegate>

class QLabel;
class QTableView;

namespace tavimo {

class ReportTableModel;

// Paints a report cell: numeric cells in the font's tabular figures (TabularFigures), the totals row on its
// tint.
class ReportCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width of `text` set in tabular figures.
    static qreal tabularWidth(const QString& text, const QFont& font);
    // Draws `text` in tabular figures in `box`, aligned right or left as `alignment` says.
    static void drawTabular(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment alignment);

    static constexpr int columnGap = 32;
};

class ReportTable : public QFrame {
    Q_OBJECT
public:
    ReportTable(QStringList columns, QJsonArray rows, QString currency, QWidget* parent = nullptr);
    ~ReportTable() override;

    QTableView* view() const { return m_view; }
    ReportTableModel* model() const { return m_model; }
    QLabel* footLine() const { return m_foot; }
    // False while a long report's totals are still being added up.
    bool totalsSettled() const { return m_totalsSettled; }

    // Reports of more rows than this add up their totals on a worker thread.
    static constexpr int workerRows = 2000;

signals:
    void totalsReady();

private:
    void fitColumns();

    QTableView* m_view = nullptr;
    ReportTableModel* m_model = nullptr;
    QLabel* m_foot = nullptr;
    bool m_totalsSettled = false;
};

}  // namespace tavimo
