/*
 * Shows payroll records as a table of painted rows whose buttons depend on each record's status.
 * The model turns every record into display text once and measures it, which gives the columns
 * their minimum widths. The delegate paints from those texts and, through RowButtons, turns mouse
 * and key events into a row and an action. PayrollList joins the two and hands each press to the
 * PayrollActions object of that row. payrollButtons alone decides which buttons there are and in
 * what order, so painting, hit testing, tooltips and presses agree on a button's index.
 */
#include "manager/staff/payroll_list.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/payroll_colors.h"
#include "manager/staff/payroll_text.h"
#include "manager/widgets/list_table.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace tavimo {

namespace {

// The order is fixed by its users: entry i belongs to table column i + 1, and index 4 has to stay
// the net pay, which is drawn heavier and apart from the others.
constexpr const char* kAmountKeys[5] = {"baseSalary", "commission", "incentives", "deductions", "netPay"};
constexpr int kIconButton = 30;
constexpr int kButtonGap = 2;

QFont nameFont() {
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setBold(true);
    return f;
}

// `column` counts the amounts from 0, not the table's columns. Measuring and painting both take
// the font from here, so the widths fit the text.
QFont amountFont(int column) {
    QFont f = ThemeData::font(TextRole::BodyMedium);
    if (column == 4)
        f.setWeight(QFont::ExtraBold);  // net pay
    return f;
}

QFont chipFont() {
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setWeight(QFont::Bold);
    return f;
}

QFont buttonFont() {
    QFont f = ThemeData::font(TextRole::LabelLarge);
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    return f;
}

// A status that is neither paid nor approved gets the draft colour, unknown ones included.
QColor statusColour(const QString& status) {
    if (status == QLatin1String("paid"))
        return payroll_colors::paid();
    if (status == QLatin1String("approved"))
        return payroll_colors::approved();
    return payroll_colors::draft();
}

// The 20 extra pixels are 10 on each side of the label, which paint takes off again before drawing
// it. A label 40 wide makes a chip 60 wide.
QSize chipSize(const QString& status) {
    const QFontMetrics fm(chipFont());
    return {fm.horizontalAdvance(Fmt::label(status)) + 20, fm.height() + 4};
}

// A text button's size: "Pay" is a filled button with room around its word, "Approve" a text button.
QSize buttonSize(const PayrollButton& button) {
    if (button.text.isEmpty())
        return {kIconButton, kIconButton};
    const int text = QFontMetrics(buttonFont()).horizontalAdvance(button.text);
    return button.action == PayrollAction::Pay ? QSize(text + 28, 36) : QSize(text + 12, 32);
}

// Adds the buttons' widths and one gap between neighbours. For an approved record with "Pay" 58
// wide, that is 58 + 30 + 30 + 2 × 2 = 122. The max keeps an empty list from counting a gap of
// minus one.
int buttonsWidth(const QString& status) {
    int width = 0;
    const QList<PayrollButton> buttons = payrollButtons(status);
    for (const PayrollButton& b : buttons)
        width += buttonSize(b).width();
    return width + kButtonGap * int(std::max<qsizetype>(0, buttons.size() - 1));
}

}  // namespace

// A draft gets edit, approve, payslip and remove; an approved record pay, payslip and remove; a
// paid one the payslip only. Callers work the list out again from the status and use positions in
// it as button numbers, so the order has to depend on nothing else.
QList<PayrollButton> payrollButtons(const QString& status) {
    QList<PayrollButton> buttons;
    if (status == QLatin1String("draft")) {
        buttons << PayrollButton{PayrollAction::Edit, QStringLiteral("edit"), {}, QStringLiteral("Incentives, deductions, note")};
        buttons << PayrollButton{PayrollAction::Approve, {}, QStringLiteral("Approve"), {}};
    }
    if (status == QLatin1String("approved"))
        buttons << PayrollButton{PayrollAction::Pay, {}, QStringLiteral("Pay"), {}};
    buttons << PayrollButton{PayrollAction::Payslip, QStringLiteral("picture_as_pdf"), {},
                             QStringLiteral("Payslip (print or save as PDF)")};
    if (status != QLatin1String("paid"))
        buttons << PayrollButton{PayrollAction::Remove, QStringLiteral("delete"), {}, QStringLiteral("Remove")};
    return buttons;
}

// ---- the model

const QStringList& PayrollListModel::labels() {
    // Built once, so the returned reference stays valid. The last label is empty because that
    // column holds the buttons; the eight entries match the eight weights in the constructor.
    static const QStringList l{QStringLiteral("Employee"),   QStringLiteral("Salary"),  QStringLiteral("Commission"),
                               QStringLiteral("Incentives"), QStringLiteral("Deductions"), QStringLiteral("Net pay"),
                               QStringLiteral("Status"),     QString()};
    return l;
}

// Formats all texts up front, so painting a row needs no more parsing of JSON. The same pass
// collects the widest name, the widest text of each amount column and the statuses that occur.
PayrollListModel::PayrollListModel(const QList<QJsonObject>& records, const ManagerState& state, QObject* parent)
    : QAbstractListModel(parent), m_columns({6, 2, 2, 2, 2, 2, 2, 3}) {
    m_rows.reserve(records.size());
    std::vector<WidestText> amounts;
    WidestText names(nameFont());
    for (int i = 0; i < 5; ++i)
        amounts.emplace_back(amountFont(i));
    // The chip and the buttons depend on the status alone, so each distinct status is measured
    // once instead of every row.
    QStringList statuses;
    for (const QJsonObject& record : records) {
        Row row;
        row.record = record;
        row.name = json::text(record.value(QLatin1String("employee")));
        names.add(nameFloorText(row.name));
        row.days = payroll_text::daysLine(record);
        for (int i = 0; i < 5; ++i) {
            row.amounts[i] = payroll_text::money(state, record.value(QLatin1String(kAmountKeys[i])));
            amounts[i].add(row.amounts[i]);
        }
        row.status = json::text(record.value(QLatin1String("status")));
        if (!statuses.contains(row.status))
            statuses << row.status;
        m_rows.append(std::move(row));
    }
    // The amounts, the chip and the buttons are never cut: the employee's column gives way (its share is
    // wide enough for the days' line but at the smallest windows). When even that is too little room, the
    // status folds under the net pay.
    for (int i = 0; i < 5; ++i)
        m_columns.setMinimum(i + 1, numberColumnWidth(amountFont(i), {amounts[i].text()}, labels().at(i + 1)));
    // Only statuses present in the list count: if all records are paid, the last column needs room
    // for a single 30 pixel icon. Without records both widths stay 0.
    int chip = 0, buttons = 0;
    for (const QString& status : statuses) {
        chip = std::max(chip, chipSize(status).width());
        buttons = std::max(buttons, buttonsWidth(status));
    }
    m_columns.setMinimum(6, chip);
    m_columns.setMinimum(7, buttons);
    m_columns.setFold(6, 5);
    // The employee shows a first name and an initial at least: the status folds before it gets less.
    m_columns.setNameFloor(0, names.width());
}

// A row has no children, so a valid parent gives 0, as Qt expects of a flat list.
int PayrollListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The rows are painted and have no widgets for a screen reader to find, so the accessible text
// spells out name, days, net pay and status.
QVariant PayrollListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case Qt::AccessibleTextRole:
        return row.name + QStringLiteral(", ") + row.days + QStringLiteral(", net pay ") + row.amounts[4] +
               QStringLiteral(", ") + Fmt::label(row.status);
    case RecordRole: return row.record;
    }
    return {};
}

// ---- the delegate

PayrollDelegate::PayrollDelegate(const PayrollListModel* model, QListView* view)
    : QStyledItemDelegate(view), m_model(model), m_view(view),
      m_buttons(new RowButtons(view, [this](const QModelIndex& index, const QRect& row) {
          return buttonRects(row, m_model->row(index.row()).status);
      })) {
    // RowButtons reports a position, which is turned back into an action through the same list
    // that placed the buttons. The range check drops a number that does not fit the row's status.
    connect(m_buttons, &RowButtons::pressed, this, [this](const QModelIndex& index, int button) {
        const QList<PayrollButton> buttons = payrollButtons(m_model->row(index.row()).status);
        if (button >= 0 && button < buttons.size())
            emit pressed(index.row(), buttons.at(button).action);
    });
}

QSize PayrollDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, rowHeight};
}

// Places the buttons from the right edge of the last cell towards the left, yet returns them in
// the order of payrollButtons. QRect::right() is the last pixel inside, hence the + 1: with
// right() at 499 an icon button covers 470 to 499, and the next one ends before 468.
QList<QRect> PayrollDelegate::buttonRects(const QRect& row, const QString& status) const {
    const QRect cell = m_model->columns().textCells(row).last();
    const QList<PayrollButton> buttons = payrollButtons(status);
    QList<QRect> rects(buttons.size());
    int right = cell.right() + 1;
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const QSize size = buttonSize(buttons.at(i));
        rects[i] = QRect(right - size.width(), row.top() + (row.height() - size.height()) / 2, size.width(), size.height());
        right -= size.width() + kButtonGap;
    }
    return rects;
}

// "Pay" is filled at all times and only changes its shade under the mouse; the others get a
// background just while hovered.
void PayrollDelegate::paintButton(QPainter& p, const QRect& rect, const PayrollButton& button, bool hovered,
                                  bool ringed) const {
    const ThemeData& theme = ThemeScope::of(m_view);
    const ColorRoles& c = theme.colors;
    const qreal radius = theme.radii.button;
    p.setPen(Qt::NoPen);
    if (button.action == PayrollAction::Pay) {
        p.setBrush(hovered ? tokens::over(c.onPrimary, 0.08, c.primary) : c.primary);
        p.drawRoundedRect(QRectF(rect), radius, radius);
    } else if (hovered) {
        p.setBrush(button.text.isEmpty() ? tokens::withOpacity(c.onSurface, 0.06) : tokens::withOpacity(c.primary, 0.08));
        p.drawRoundedRect(QRectF(rect), radius, radius);
    }
    if (button.text.isEmpty()) {
        // Five pixels off each side leave a 20 pixel icon in the 30 pixel button.
        Icons::paint(p, QRectF(rect).adjusted(5, 5, -5, -5), button.icon, c.onSurfaceVariant);
    } else {
        p.setFont(buttonFont());
        p.setPen(button.action == PayrollAction::Pay ? c.onPrimary : c.primary);
        p.drawText(rect, Qt::AlignCenter, button.text);
    }
    if (ringed)
        RowButtons::paintRing(p, QRectF(rect), c.primary, radius);
}

void PayrollDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const PayrollListModel::Row& r = m_model->row(index.row());
    const ThemeData& theme = ThemeScope::of(m_view);
    paintListRow(p, option, false);
    // The view uses one painter for all rows, so the font, pen and brush set below are undone at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QList<QRect> cells = m_model->columns().textCells(row);
    // Sets font and colour for every text and shortens it to the cell with an ellipsis, so a long
    // name cannot run into the next column.
    const auto text = [&](const QRect& cell, const QString& value, const QFont& font, const QColor& colour,
                          Qt::Alignment align) {
        p->setFont(font);
        p->setPen(colour);
        p->drawText(cell, align, QFontMetrics(font).elidedText(value, Qt::ElideRight, cell.width()));
    };

    // The employee over the days worked.
    const QRect top(cells[0].left(), row.top() + 10, cells[0].width(), row.height() / 2 - 9);
    // The two lines meet around the middle of the row. In a row 60 high, the name takes y 10 to
    // 30, aligned to the bottom, and the days take 32 to 50, aligned to the top.
    const QRect bottom(cells[0].left(), row.center().y() + 3, cells[0].width(), row.height() / 2 - 11);
    text(top, r.name, nameFont(), theme.colors.onSurface, Qt::AlignLeft | Qt::AlignBottom);
    text(bottom, r.days, ThemeData::font(TextRole::BodySmall), theme.colors.onSurfaceVariant, Qt::AlignLeft | Qt::AlignTop);
    const bool folded = m_model->columns().folds(row.width());
    // The net pay is left out here, as its place depends on whether the status is folded beneath
    // it.
    for (int i = 0; i < 4; ++i)
        text(cells[i + 1], r.amounts[i], amountFont(i), theme.colors.onSurface, Qt::AlignRight | Qt::AlignVCenter);

    // The status as a compact chip: the label in bold in its colour, on that colour at 12 %; in a narrow
    // list under the net pay, at the right as the amount.
    const QSize chip = chipSize(r.status);
    QRect chipRect;
    if (folded) {
        const QRect cell = cells[5];
        const auto [amountLine, chipLine] = foldedLines(cell, amountFont(4), chipFont());
        text(amountLine, r.amounts[4], amountFont(4), theme.colors.onSurface, Qt::AlignRight | Qt::AlignVCenter);
        // A chip wider than the cell is cut to the cell's width, and its label is then shortened.
        // Counting back from right() + 1 puts its right edge in line with the amount above.
        const int width = std::min(chip.width(), cell.width());
        chipRect = QRect(cell.right() + 1 - width, chipLine.center().y() - chip.height() / 2, width, chip.height());
    } else {
        text(cells[5], r.amounts[4], amountFont(4), theme.colors.onSurface, Qt::AlignRight | Qt::AlignVCenter);
        chipRect = QRect(cells[6].left(), row.top() + (row.height() - chip.height()) / 2,
                         std::min(chip.width(), cells[6].width()), chip.height());
    }
    const QColor colour = statusColour(r.status);
    p->setPen(Qt::NoPen);
    p->setBrush(tokens::withOpacity(colour, 0.12));
    p->drawRoundedRect(QRectF(chipRect), 10, 10);
    text(chipRect.adjusted(10, 0, -10, 0), Fmt::label(r.status), chipFont(), colour, Qt::AlignCenter);

    // Hover needs both the view's own state for the row and the button number from RowButtons; the
    // ring is drawn without regard to the mouse.
    const bool hoverRow = option.state & QStyle::State_MouseOver;
    const QList<PayrollButton> buttons = payrollButtons(r.status);
    const QList<QRect> rects = buttonRects(row, r.status);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        paintButton(*p, rects.at(i), buttons.at(i), hoverRow && m_buttons->hovered(index) == i,
                    m_buttons->ringed(index) == i);
    if (m_buttons->rowRinged(index))
        RowButtons::paintRing(*p, QRectF(row).adjusted(4, 4, -4, -4), theme.colors.primary, 10);
    p->restore();
}

// The events go to RowButtons, and a press comes back through the signal connected in the
// constructor.
bool PayrollDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    return m_buttons->editorEvent(event, option, index);
}

// Shows the tip of the button under the mouse. "Approve" and "Pay" have none; there, and beside
// the buttons, a tip still open is hidden. Returning true in each case keeps the default tooltip
// handling out.
bool PayrollDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
    if (index.isValid()) {
        const QString& status = m_model->row(index.row()).status;
        const int under = m_buttons->buttonAt(index, option.rect, event->pos());
        if (under >= 0) {
            const QString tip = payrollButtons(status).at(under).tip;
            if (!tip.isEmpty()) {
                QToolTip::showText(event->globalPos(), tip, view);
                return true;
            }
        }
    }
    QToolTip::hideText();
    return true;
}

// ---- the list

PayrollList::PayrollList(const QList<QJsonObject>& records, PayrollActions::Reload reload, QWidget* parent)
    : QWidget(parent), m_reload(std::move(reload)) {
    setObjectName(QStringLiteral("payrollList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_view = makeListTableView(QStringLiteral("payrollRows"), QStringLiteral("Payroll"), this);
    // The view is the parent of model and delegate, so both go with it.
    m_model = new PayrollListModel(records, ManagerScope::read(parent), m_view);
    m_delegate = new PayrollDelegate(m_model, m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_header = new TableHeader(PayrollListModel::labels(), m_model->columns().weights(), this);
    // The header takes the model's columns with their measured minimums, so its labels are laid
    // out by the same rules as the cells.
    m_header->setColumns(m_model->columns());
    for (int c = 1; c <= 5; ++c)
        m_header->setAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    m_header->followRows(m_view);
    column->addWidget(m_header);
    column->addWidget(m_view, 1);
    connect(m_delegate, &PayrollDelegate::pressed, this, &PayrollList::press);
}

// The reference points into the map, so the assignment stores the new object there. Later presses
// on the row get the same object and with it the same payment key. The row number can serve as the
// key because the model's rows are set in its constructor and nothing here changes them.
PayrollActions* PayrollList::actionsOf(int row) {
    PayrollActions*& actions = m_actions[row];
    if (!actions)
        actions = new PayrollActions(m_model->row(row).record, m_reload, this);
    return actions;
}

// Starts the action and returns without waiting; the QCoro task runs on by itself, and the action
// takes care of its own dialogs and the reload. A row outside the list is ignored before actionsOf
// could make an entry for it.
void PayrollList::press(int row, PayrollAction action) {
    if (row < 0 || row >= count())
        return;
    PayrollActions* actions = actionsOf(row);
    switch (action) {
    case PayrollAction::Edit: actions->edit(); break;
    case PayrollAction::Approve: actions->approve(); break;
    case PayrollAction::Pay: actions->pay(); break;
    case PayrollAction::Payslip: actions->payslip(); break;
    case PayrollAction::Remove: actions->remove(); break;
    }
}

}  // namespace tavimo
