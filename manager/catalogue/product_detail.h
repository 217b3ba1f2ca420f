#pragma once
// One product at the selected branch: its stock, price and minimum, the history of its stock movements,
// and the ways to edit it, delete it and change its minimum here.

#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

namespace tavimo {

class ManagerState;

// One movement per row: the arrow of its direction, its kind and change, when, which bill, why and who,
// and the stock after it.
class MovementDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QString title(const QJsonObject& movement);
    static QString subtitle(const QJsonObject& movement);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ProductDialog : public QWidget {
    Q_OBJECT
public:
    ProductDialog(ManagerState& state, qint64 id, QWidget* parent = nullptr);

    // Completes when the dialog has closed, whatever happened in it.
    static QCoro::Task<void> open(QWidget* context, ManagerState& state, qint64 id);

    Loader* loader() const { return m_loader; }
    qint64 id() const { return m_id; }

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload);
    QCoro::Task<void> remove(QJsonObject product);
    QCoro::Task<void> changeMinimum(Loader::Reload reload);
    QCoro::Task<void> edit(QJsonObject product, Loader::Reload reload);

    ManagerState* m_state;
    qint64 m_id;
    Loader* m_loader;
};

// The minimum dialog's check of the trimmed text: none when it reads as a decimal that is not below 0,
// else the message to show.
std::optional<QString> minimumProblem(const QString& text);

}  // namespace tavimo
