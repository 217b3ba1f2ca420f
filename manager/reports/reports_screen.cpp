/*
 * Shows one chosen report for a range of days and exports it as a PDF, Excel or CSV file. The
 * kind, the two dates and the branch flag are the whole state: path() and query() turn them into a
 * request, and loading, printing and downloading all use that same request. Each setter stores its
 * value, brings its control into line and calls show(), which gives the loader a new request and
 * key. Printing and downloading are coroutines that take what they need from the screen before
 * they first wait.
 */
#include "manager/reports/reports_screen.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/reports/report_list.h"
#include "manager/reports/report_pdf.h"
#include "manager/reports/report_progress.h"
#include "manager/reports/report_table.h"
#include "manager/widgets/page.h"
#include "manager/widgets/share.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "platform/plugins.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QStringList>

namespace tavimo {
namespace {

// The keys in the order of the reply, which is also the order in which the table reads the cells
// of a row. A reply without a "columns" array gives an empty list.
QStringList columnsOf(const QJsonObject& report) {
    QStringList columns;
    for (const QJsonValue& column : report.value(QLatin1String("columns")).toArray())
        columns << json::text(column);
    return columns;
}

QWidget* reportView(QWidget* parent, const QJsonObject& report, const QString& currency) {
    const QJsonArray rows = report.value(QLatin1String("rows")).toArray();
    // A period without rows gets a message in place of a table with only its header.
    if (rows.isEmpty())
        return new EmptyState(QStringLiteral("query_stats"), QStringLiteral("Nothing in this period"),
                              QStringLiteral("Choose another date range."), nullptr, SalonObject::Brush, parent);
    return new ReportTable(columnsOf(report), rows, currency, parent);
}

// Makes the document while the print dialog waits for it, with its progress shown after 300 ms.
QCoro::Task<std::shared_ptr<const PrintableDocument>> printableReport(QPointer<ManagerState> app, QPointer<QWidget> view,
                                                                      QStringList columns, QJsonArray rows,
                                                                      QString subtitle, QString title) {
    auto job = std::make_shared<PdfJob>();
    // Owned by the coroutine, so the progress goes away when the document is done and also when
    // making it throws.
    std::unique_ptr<PdfProgress> progress;
    // The screen may be gone by the time the document is asked for; it is then made without
    // progress.
    if (view)
        progress = std::make_unique<PdfProgress>(view, job);
    if (!app) {
        // Thrown only after a first suspension: a QCoro task that throws before it corrupts its caller.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw std::runtime_error("The salon was closed.");
    }
    // A named task: GCC 12 destroys the parameter objects of a call made inside a co_await expression twice.
    QCoro::Task<std::shared_ptr<PdfDocument>> making =
        reportDocument(*app, std::move(columns), std::move(subtitle), std::move(rows), std::move(title));
    co_return co_await std::move(making);
}

}  // namespace

ReportsScreen::ReportsScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Reports"));
    m_state = &ManagerScope::read(this);
    m_to = Clock::now().date();
    // From the first of the current month to today: opened on the 14th, the screen covers the 1st
    // to the 14th.
    m_from = QDate(m_to.year(), m_to.month(), 1);
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Reports"), QStringLiteral("Performance and money, for any period"), this);
    layout->addWidget(m_page);

    QList<QWidget*> actions;
    m_range = new RangeButton(m_from, m_to, [this](QDate a, QDate b) { setRange(a, b); });
    m_range->setObjectName(QStringLiteral("reportRange"));
    actions << m_range;
    // With a single branch there is nothing to choose, so m_scope stays null and setAllBranches()
    // has to test for it.
    if (m_state->branches().size() > 1) {
        QString name;
        if (const std::optional<QJsonObject> branch = m_state->branch())
            name = branch->value(QLatin1String("name")).toString();
        m_scope = new SegmentedChoice({{QStringLiteral("all"), QStringLiteral("All branches")},
                                       {QStringLiteral("branch"), name.isEmpty() ? QStringLiteral("This branch") : name}},
                                      QStringLiteral("all"));
        m_scope->setObjectName(QStringLiteral("reportScope"));
        connect(m_scope, &SegmentedChoice::changed, this,
                [this](const QString& value) { setAllBranches(value == QStringLiteral("all")); });
        actions << m_scope;
    }
    m_export = new QPushButton(QStringLiteral("Export"));
    m_export->setObjectName(QStringLiteral("export"));
    m_export->setProperty("variant", QStringLiteral("outlined"));
    m_export->setIcon(Icons::icon(QStringLiteral("download"), theme.colors.primary, 18));
    m_menu = new QMenu(m_export);
    m_menu->setObjectName(QStringLiteral("exportMenu"));
    // A press on "Export" while the menu is open only closes it (it is not passed on to open it again).
    m_menu->setAttribute(Qt::WA_NoMouseReplay);
    const QColor ink = theme.colors.onSurfaceVariant;
    connect(m_menu->addAction(Icons::icon(QStringLiteral("picture_as_pdf"), ink), QStringLiteral("PDF (print or save)")),
            &QAction::triggered, this, [this] { printPdf(); });
    connect(m_menu->addAction(Icons::icon(QStringLiteral("grid_on"), ink), QStringLiteral("Excel (.xlsx)")), &QAction::triggered,
            this, [this] { download(QStringLiteral("xlsx")); });
    connect(m_menu->addAction(Icons::icon(QStringLiteral("description"), ink), QStringLiteral("CSV")), &QAction::triggered, this,
            [this] { download(QStringLiteral("csv")); });
    connect(m_export, &QPushButton::clicked, this, [this] {
        // The button works as a toggle. The menu opens 4 pixels below it with their right edges in
        // line: a button 110 wide and a menu 200 wide give x = -90, so the menu reaches out to the
        // left.
        if (m_menu->isVisible())
            m_menu->close();
        else
            m_menu->popup(m_export->mapToGlobal(QPoint(m_export->width() - m_menu->sizeHint().width(), m_export->height() + 4)));
    });
    actions << m_export;
    m_page->setHeaderActions(actions);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 24);
    row->setSpacing(24);
    // The financial permission is read once here; the list is not built again if it changes while
    // the screen is open.
    m_list = new ReportList(visibleReports(m_state->can(QStringLiteral("reports.financial"))), m_kind);
    connect(m_list, &ReportList::chosenChanged, this, &ReportsScreen::setKind);
    row->addWidget(m_list);
    // Has to be set before the show() below, which adds the loader to this row.
    m_row = row;
    m_page->setBody(body);
    // This is the class's own show(), which hides QWidget::show(): it requests the report and does
    // not change the visibility of the screen.
    show();
}

QString ReportsScreen::path() const {
    return m_state->b() + QStringLiteral("/reports/") + m_kind;
}

QString ReportsScreen::title() const {
    return reportTitleOf(m_kind);
}

Query ReportsScreen::query() const {
    // The branch is added only if one is selected. With the flag off and no selection, the query
    // is the same as for all branches.
    Query q{{QStringLiteral("from"), Fmt::ymd(m_from)}, {QStringLiteral("to"), Fmt::ymd(m_to)}};
    if (!m_allBranches && m_state->branchId())
        q.append({QStringLiteral("branchId"), QString::number(*m_state->branchId())});
    return q;
}

QString ReportsScreen::loaderKey() const {
    QStringList parts;
    // Built from query() itself, so whatever changes the request also changes the key. Two dates
    // alone give the form "employees-from=...&to=...".
    for (const auto& [key, value] : query())
        parts << key + QLatin1Char('=') + value;
    return m_kind + QLatin1Char('-') + parts.join(QLatin1Char('&'));
}

QString ReportsScreen::pdfSubtitle() const {
    QString branch;
    // A business with one branch prints that branch's name although its flag still says all
    // branches.
    if (!m_allBranches || m_state->branches().size() < 2) {
        if (const std::optional<QJsonObject> selected = m_state->branch())
            branch = selected->value(QLatin1String("name")).toString();
    } else {
        branch = QStringLiteral("All branches");
    }
    // The inventory report is headed with today's date and leaves the chosen range out of the
    // line.
    QString line = m_kind == QLatin1String("inventory")
                       ? QStringLiteral("Stock as of ") + Fmt::date(Fmt::ymd(Clock::now().date()))
                       : Fmt::date(Fmt::ymd(m_from)) + QStringLiteral(" \u2013 ") + Fmt::date(Fmt::ymd(m_to));
    if (!branch.isEmpty())
        line += QStringLiteral(" · ") + branch;
    return line;
}

QString ReportsScreen::jobName() const {
    return QStringLiteral("Tavimo ") + title() + QLatin1Char(' ') + Fmt::ymd(m_from);
}

QString ReportsScreen::exportName(const QString& format) const {
    return QStringLiteral("tavimo-") + m_kind + QLatin1Char('-') + Fmt::ymd(m_from) + QLatin1Char('-') + Fmt::ymd(m_to) +
           QLatin1Char('.') + format;
}

void ReportsScreen::setKind(const QString& kind) {
    m_kind = kind;
    // Callers other than the list come through here too, so the list is told which report is
    // marked.
    m_list->setChosen(kind);
    show();
}

void ReportsScreen::setRange(QDate from, QDate to) {
    m_from = from;
    m_to = to;
    // The button reports its own changes here, so it is set only if it does not hold these dates
    // already.
    if (m_range->from() != from || m_range->to() != to)
        m_range->setRange(from, to);
    show();
}

void ReportsScreen::setAllBranches(bool on) {
    m_allBranches = on;
    // Keeps the control in step when the flag is set from code and not by a click.
    if (m_scope)
        m_scope->setValue(on ? QStringLiteral("all") : QStringLiteral("branch"));
    show();
}

// Asks for the report of the current state. The load and build functions hold copies of the path,
// query and currency, so a load that runs later still asks for what was chosen when it was made,
// even if the members have moved on.
void ReportsScreen::show() {
    ManagerState* state = m_state;
    const QString p = path();
    const Query q = query();
    const QString currency = state->currency();
    Loader::Load load = [state, p, q] { return state->api().get(p, q); };
    Loader::Build build = [currency](QWidget* parent, const QJsonObject& report, Loader::Reload) {
        return reportView(parent, report, currency);
    };
    // One loader serves the life of the screen: the first call, from the constructor, makes it and
    // puts it in the row, and later calls only hand it new functions and a new key.
    if (m_loader) {
        m_loader->update(std::move(load), std::move(build), loaderKey());
        return;
    }
    m_loader = new Loader(std::move(load), std::move(build), loaderKey());
    m_loader->setObjectName(QStringLiteral("reportLoader"));
    m_row->addWidget(m_loader, 1);
}

QCoro::Task<void> ReportsScreen::printPdf() {
    auto alive = guard(this);
    QPointer<ManagerState> app = m_state;
    // Name, subtitle, heading and request are all read before the first wait. Someone who picks
    // another report while this one is fetched still gets a printout whose title and dates belong
    // to its rows.
    const QString job = jobName();
    const QString subtitle = pdfSubtitle();
    const QString heading = title();
    const QString where = path();
    const Query q = query();
    try {
        const QJsonObject report = co_await m_state->api().get(where, q);
        // The screen or the salon's state may have gone during the request, and neither may be
        // touched then.
        if (!alive || !app)
            co_return;
        // The rows are fetched for the printout and not taken from the table, so the document has
        // all rows of the reply, beyond the 1000 the table shows.
        const QStringList columns = columnsOf(report);
        const QJsonArray rows = report.value(QLatin1String("rows")).toArray();
        QPointer<QWidget> view = this;
        // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
        PrintableSource document = [app, view, columns, rows, subtitle, heading] {
            return printableReport(app, view, columns, rows, subtitle, heading);
        };
        // The source is a local of this coroutine and so lives until the dialog is finished with
        // it.
        co_await Plugins::printDialog().print(job, document);
    } catch (const PdfCancelled&) {
        // Cancelled from its progress: nothing to say.
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
}

// The format is taken by value because a reference could dangle once the coroutine has been
// suspended.
QCoro::Task<void> ReportsScreen::download(QString format) {
    auto alive = guard(this);
    Query q = query();
    // The file covers the same range and branch as the report on screen; only the format is added.
    q.append({QStringLiteral("format"), format});
    // Made before the wait, so the name matches the data even if the range changes meanwhile.
    const QString name = exportName(format);
    const QString where = path();
    try {
        QByteArray bytes = co_await m_state->api().download(where, q);
        if (!alive)
            co_return;
        const QString label = format == QLatin1String("xlsx") ? QStringLiteral("Excel workbook") : QStringLiteral("CSV");
        const QStringList extensions{format};
        co_await saveBytes(this, std::move(bytes), name, label, extensions);
    } catch (...) {
        // With the screen gone there is nowhere to show the error, so it is dropped.
        if (alive)
            showError(this, std::current_exception());
    }
}

}  // namespace tavimo
