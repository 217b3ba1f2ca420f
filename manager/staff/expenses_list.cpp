/*
 * Turns expense objects into painted list rows and adds them up per category. The model formats a
 * row's texts once, in its constructor, and then hands them out by role. The delegate paints from
 * those roles; when an icon is clicked it takes the expense object back out of the model and
 * passes it on in a signal. Painting, clicks and tooltips share the same two rectangles, so an
 * icon and its hit area move together. The category sums are computed apart from the model,
 * straight from the objects.
 */
#include "manager/staff/expenses_list.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/staff/payroll_text.h"
#include "manager/widgets/list_table.h"
#include "money/money.h"
#include "theme/theme_scope.h"
#include "widgets/icons.h"

#include <QAbstractItemView>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace tavimo {

ExpenseListModel::ExpenseListModel(QList<QJsonObject> expenses, const ManagerState& state, QObject* parent)
    : QAbstractListModel(parent) {
    m_rows.reserve(expenses.size());
    for (QJsonObject& e : expenses) {
        Row row;
        row.line = line(e);
        row.amount = payroll_text::money(state, e.value(QLatin1String("amount")));
        // Moved last: the line and the amount above are still read from e.
        row.expense = std::move(e);
        m_rows.append(std::move(row));
    }
}

int ExpenseListModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ExpenseListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return json::text(row.expense.value(QLatin1String("description")));
    // The amount is added here because the display text is the description alone.
    case Qt::AccessibleTextRole: return json::text(row.expense.value(QLatin1String("description"))) + QStringLiteral(", ") + row.amount;
    case ExpenseRole: return row.expense;
    case LineRole: return row.line;
    case AmountRole: return row.amount;
    }
    return {};
}

QString ExpenseListModel::line(const QJsonObject& expense) {
    QString text = Fmt::date(expense.value(QLatin1String("date"))) + QStringLiteral(" · ") +
                   json::text(expense.value(QLatin1String("category"))) + QStringLiteral(" · ") +
                   Fmt::label(json::text(expense.value(QLatin1String("paymentMethod"))));
    const QJsonValue vendor = expense.value(QLatin1String("vendor"));
    // A vendor that is null or absent adds neither text nor separator.
    if (vendor.isString())
        text += QStringLiteral(" · ") + vendor.toString();
    return text;
}

ExpenseDelegate::ExpenseDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ExpenseDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight);
}

QRect ExpenseDelegate::deleteRect(const QRect& row) const {
    // QRect::right() is the last pixel inside. In a row 600 wide starting at 0 it is 599, so the
    // square covers x 557 to 590; in a row 64 high it starts 15 below the top.
    return QRect(row.right() - 8 - 34, row.top() + (row.height() - 34) / 2, 34, 34);
}

QRect ExpenseDelegate::editRect(const QRect& row) const {
    // 38 is the square's 34 plus a gap of 4: next to a delete square at 557 the edit square covers
    // 519 to 552. A click in the gap hits neither.
    return deleteRect(row).translated(-38, 0);
}

void ExpenseDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemeData& theme = ThemeScope::of(option.widget);
    paintListRow(p, option, false);
    // The painter is shared with the other rows, so the font and pen set below must not outlast
    // this call.
    p->save();
    const QRect r = option.rect;
    const QRect edit = editRect(r), bin = deleteRect(r);
    const QColor muted = theme.colors.onSurfaceVariant;
    Icons::paint(*p, QRectF(edit).adjusted(7, 7, -7, -7), QStringLiteral("edit"), muted);
    Icons::paint(*p, QRectF(bin).adjusted(7, 7, -7, -7), QStringLiteral("delete"), muted);

    QFont amountFont = ThemeData::font(TextRole::BodyLarge);
    amountFont.setBold(true);
    const QString amount = index.data(ExpenseListModel::AmountRole).toString();
    // The amount is measured first and drawn in full; the description and the line below it get
    // what is left and are elided.
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
    const QRect amountRect(edit.left() - 12 - amountWidth, r.top(), amountWidth, r.height());
    p->setFont(amountFont);
    p->setPen(theme.colors.onSurface);
    p->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amount);

    const int left = r.left() + 16;
    // With the edit square at 519 and an amount 80 wide, the amount starts at 427 and the text
    // gets 427 - 16 - 16 = 395. In a very narrow row the result would be negative, hence the floor
    // of 0.
    const int textWidth = std::max(0, amountRect.left() - 16 - left);
    const QFont title = ThemeData::font(TextRole::TitleSmall);
    const QFont small = ThemeData::font(TextRole::BodySmall);
    p->setFont(title);
    p->setPen(theme.colors.onSurface);
    const QRect titleRect(left, r.top() + 12, textWidth, QFontMetrics(title).height());
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    p->setFont(small);
    p->setPen(muted);
    const QRect lineRect(left, titleRect.bottom() + 4, textWidth, QFontMetrics(small).height());
    p->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(index.data(ExpenseListModel::LineRole).toString(), Qt::ElideRight, textWidth));
    p->restore();
}

bool ExpenseDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    const QMouseEvent* mouse = rowClick(event);
    if (!mouse)
        return false;
    const QPoint at = mouse->position().toPoint();
    // Held as a local value, so the reference given to the signal stays valid even if a slot
    // replaces the model.
    const QJsonObject expense = index.data(ExpenseListModel::ExpenseRole).toJsonObject();
    if (editRect(option.rect).contains(at)) {
        emit editRequested(expense);
        return true;
    }
    if (deleteRect(option.rect).contains(at)) {
        emit deleteRequested(expense);
        return true;
    }
    return false;
}

bool ExpenseDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (editRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Edit"), view);
        return true;
    }
    if (deleteRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QList<CategorySum> categorySums(const QList<QJsonObject>& expenses, const QString& currency) {
    QList<CategorySum> sums;
    // Maps a category to its index in sums. Indexes survive the list growing, but not the sort,
    // which therefore comes last.
    QHash<QString, qsizetype> at;
    for (const QJsonObject& e : expenses) {
        const QString category = json::text(e.value(QLatin1String("category")));
        qint64 minor = 0;
        try {
            minor = Money::parse(json::text(e.value(QLatin1String("amount"))), currency).minor();
        } catch (const MoneyFormatError&) {
            // Skipped before the category is entered, so a category with no readable amount gets
            // no row at all.
            continue;
        }
        const auto found = at.constFind(category);
        if (found == at.constEnd()) {
            // The size before the append is the index the new entry gets. Rent 500.00, Tea 20.00,
            // Rent 100.00 puts Rent at 0 and Tea at 1, and the third expense raises entry 0 to
            // 60000 in a currency with two decimals.
            at.insert(category, sums.size());
            sums.append({category, minor});
        } else {
            sums[*found].minor += minor;
        }
    }
    // Stable: equal sums keep their first appearance.
    std::stable_sort(sums.begin(), sums.end(), [](const CategorySum& a, const CategorySum& b) { return a.minor > b.minor; });
    return sums;
}

}  // namespace tavimo
