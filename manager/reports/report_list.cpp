/*
 * Holds the fixed table of reports and the column of buttons that picks one. A ReportList makes
 * one ReportListRow per entry it is given; a click on a row sets the list's choice, updates the
 * checked state of every row and then emits chosenChanged. The report's kind string ties it
 * together: it names the row, marks the choice and is what listeners receive. The rows paint
 * themselves from the theme and their checked, hover and focus states.
 */
#include "manager/reports/report_list.h"

#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavimo {

// The kind identifies a report in lookups and in the choice, so it must be unique. Icons may
// repeat, as with "payments".
const QList<ReportInfo>& allReports() {
    static const QList<ReportInfo> reports{
        {QStringLiteral("employees"), QStringLiteral("Staff performance"), QStringLiteral("trophy"), false},
        {QStringLiteral("bookings"), QStringLiteral("Bookings"), QStringLiteral("event_note"), false},
        {QStringLiteral("sales"), QStringLiteral("Sales (invoices)"), QStringLiteral("receipt_long"), true},
        {QStringLiteral("payments"), QStringLiteral("Payments received"), QStringLiteral("payments"), true},
        {QStringLiteral("outstanding"), QStringLiteral("Outstanding balances"), QStringLiteral("pending_actions"), true},
        {QStringLiteral("expenses"), QStringLiteral("Expenses"), QStringLiteral("wallet"), true},
        {QStringLiteral("commissions"), QStringLiteral("Staff commission"), QStringLiteral("percent"), true},
        {QStringLiteral("payroll"), QStringLiteral("Payroll"), QStringLiteral("payments"), true},
        {QStringLiteral("products"), QStringLiteral("Products sold"), QStringLiteral("shopping_bag"), true},
        {QStringLiteral("inventory"), QStringLiteral("Stock on hand (today)"), QStringLiteral("inventory_2"), true},
    };
    return reports;
}

// Keeps the order of the full list. Without `financial` only "employees" and "bookings" remain.
QList<ReportInfo> visibleReports(bool financial) {
    QList<ReportInfo> out;
    for (const ReportInfo& report : allReports())
        if (financial || !report.financial)
            out << report;
    return out;
}

QString reportTitleOf(const QString& kind) {
    for (const ReportInfo& report : allReports())
        if (report.kind == kind)
            return report.title;
    return {};
}

ReportListRow::ReportListRow(const ReportInfo& report, QWidget* parent) : QAbstractButton(parent), m_report(report) {
    setCheckable(true);
    // The list decides which row is checked. A click on the chosen row first unchecks it, and the
    // list's click handler then checks it again through setChosen().
    setAutoExclusive(false);
    setText(report.title);
    setAccessibleName(report.title);
    setObjectName(QStringLiteral("report-") + report.kind);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ReportListRow::sizeHint() const {
    return {ReportList::width, 40};
}

QSize ReportListRow::minimumSizeHint() const {
    return {120, 40};
}

void ReportListRow::enterEvent(QEnterEvent* event) {
    // paintEvent() reads this flag, so each change needs update() to become visible.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ReportListRow::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ReportListRow::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, theme.radii.button, theme.radii.button);
    const bool chosen = isChecked();
    // Being chosen wins over hover. The fill is painted before the focus outline, which would
    // otherwise be partly covered.
    if (chosen)
        painter.fillPath(shape, theme.colors.primaryContainer);
    else if (m_hover)
        painter.fillPath(shape, tokens::withOpacity(theme.colors.onSurface, 0.05));
    if (hasFocus()) {
        painter.setPen(QPen(theme.colors.primary, 1.5));
        painter.drawPath(shape);
    }
    const QColor ink = chosen ? theme.colors.onPrimaryContainer : theme.colors.onSurface;
    Icons::paint(painter, QRectF(12, (height() - 20) / 2.0, 20, 20), m_report.icon,
                 chosen ? theme.colors.primary : theme.colors.onSurfaceVariant, chosen);
    QFont font = ThemeData::font(TextRole::BodyMedium);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ink);
    // 44 is the icon's left margin of 12, its width of 20 and a gap of 12. With 12 more kept free
    // on the right, a row 250 wide leaves 194 for the title, and a longer one is cut with an
    // ellipsis.
    const QRect text(44, 0, width() - 44 - 12, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(m_report.title, Qt::ElideRight, text.width()));
}

ReportList::ReportList(const QList<ReportInfo>& reports, const QString& chosen, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportList"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const ReportInfo& report : reports) {
        auto* row = new ReportListRow(report, this);
        // The kind is captured by value because `report` refers to an entry of the caller's list,
        // which may be gone by the time of a click. The choice is set before the signal, so a
        // listener that reads chosen() gets the new kind.
        connect(row, &QAbstractButton::clicked, this, [this, kind = report.kind] {
            setChosen(kind);
            emit chosenChanged(kind);
        });
        m_rows << row;
        column->addWidget(row);
    }
    column->addStretch(1);
    setChosen(chosen);
}

// Emits no chosenChanged: setChecked() raises toggled and not clicked, so the click handler stays
// quiet. A kind with no row leaves all rows unchecked, yet chosen() still returns it.
void ReportList::setChosen(const QString& kind) {
    m_chosen = kind;
    for (ReportListRow* row : m_rows)
        row->setChecked(row->report().kind == kind);
}

QStringList ReportList::kinds() const {
    QStringList out;
    for (ReportListRow* row : m_rows)
        out << row->report().kind;
    return out;
}

}  // namespace tavimo
