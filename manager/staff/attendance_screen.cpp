/*
 * Shows a branch's attendance for a range of days as a list of records or a table of sums. The
 * range, the view and a counter are the page's state, and changing one ends in showBody, which
 * puts a new Loader in the page; the Loader fetches and then builds the list, the table or an
 * empty note from the reply. Adding a record takes the same road, while correcting one calls the
 * current Loader's reload instead. The coroutines hold a guard and test it after waiting, because
 * the page may be gone by then.
 */
#include "manager/staff/attendance_screen.h"

#include "api/api_client.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/attendance_record_dialog.h"
#include "manager/staff/attendance_records.h"
#include "manager/staff/member_colors.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/page.h"
#include "manager/widgets/share.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QJsonArray>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// A read-only copy of one reply's rows; a new reply gets a new model, so it has no changes to
// announce. The column count, the header names and the switch in data must change together.
class SummaryModel : public QAbstractTableModel {
public:
    SummaryModel(QJsonArray rows, QObject* parent) : QAbstractTableModel(parent), m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QStringList names = {QStringLiteral("Employee"), QStringLiteral("Days"),       QStringLiteral("Hours"),
                                          QStringLiteral("Breaks"),   QStringLiteral("Late"),       QStringLiteral("Left early"),
                                          QStringLiteral("Corrected")};
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return names.value(section);
        if (role == Qt::TextAlignmentRole)
            return int((section == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        return {};
    }
    // Expects an index that lies inside the table, as the view passes it; the row is read before
    // the role is looked at.
    QVariant data(const QModelIndex& index, int role) const override {
        const QJsonObject row = m_rows.at(index.row()).toObject();
        const auto number = [&](const char* key) { return row.value(QLatin1String(key)).toInteger(); };
        if (role == Qt::TextAlignmentRole)
            return int((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole && index.column() == 0)
            return row.value(QStringLiteral("name")).toString();
        // Amber marks a count of 1 or more; the bold font below applies to the whole column, zeros
        // too.
        if (role == Qt::ForegroundRole && index.column() == 4 && number("late") >= 1)
            return member_colors::amber();
        if (role == Qt::FontRole && index.column() == 4) {
            QFont bold = ThemeData::font(TextRole::BodyMedium);
            bold.setBold(true);
            return bold;
        }
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return row.value(QStringLiteral("name")).toString();
        case 1: return QString::number(number("daysWorked"));
        // Divided as a double to keep the part hour: 125 minutes are 2.083 hours and show as
        // "2.1".
        case 2: return QString::number(double(number("workedMinutes")) / 60.0, 'f', 1);
        case 3: return QString::number(number("breakMinutes")) + QStringLiteral(" min");
        case 4: return QString::number(number("late"));
        case 5: return QString::number(number("leftEarly"));
        case 6: return QString::number(number("corrected"));
        }
        return {};
    }

private:
    QJsonArray m_rows;
};

}  // namespace

AttendanceScreen::AttendanceScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Attendance"));
    m_state = &ManagerScope::read(this);
    // Seven calendar days ending today, counted in days (a 24-hour step would cross daylight saving wrongly).
    m_to = Clock::now().date();
    // Both ends count, so six days back makes seven: the 10th to the 16th.
    m_from = m_to.addDays(-6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Attendance"), QStringLiteral("Check-ins, hours and corrections"), this);
    layout->addWidget(m_page);

    QList<QWidget*> actions;
    actions << new RangeButton(m_from, m_to, [this](QDate a, QDate b) { setRange(a, b); });
    auto* views = m_views = new SegmentedChoice({{QStringLiteral("records"), QStringLiteral("Records")},
                                       {QStringLiteral("summary"), QStringLiteral("Summary")}},
                                      QStringLiteral("records"));
    views->setObjectName(QStringLiteral("attendanceView"));
    connect(views, &SegmentedChoice::changed, this, [this](const QString& v) { setSummary(v == QStringLiteral("summary")); });
    actions << views;
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    // The same right decides in records() whether the rows offer Correct.
    if (m_state->can(QStringLiteral("attendance.manage"))) {
        auto* add = new QPushButton(QStringLiteral("Add record"));
        add->setObjectName(QStringLiteral("addRecord"));
        add->setProperty("variant", QStringLiteral("outlined"));
        add->setIcon(Icons::icon(QStringLiteral("add"), theme.colors.primary, 18));
        connect(add, &QPushButton::clicked, this, [this] { addRecord(); });
        actions << add;
    }
    auto* download = new QToolButton;
    download->setObjectName(QStringLiteral("exportCsv"));
    download->setToolTip(QStringLiteral("Export CSV"));
    download->setAccessibleName(QStringLiteral("Export CSV"));
    download->setIcon(Icons::icon(QStringLiteral("download"), theme.colors.onSurfaceVariant, 22));
    download->setIconSize(QSize(22, 22));
    connect(download, &QToolButton::clicked, this, [this] { exportCsv(); });
    actions << download;
    m_page->setHeaderActions(actions);
    // Last, since it reads the state and the dates and needs m_page to put the Loader in.
    showBody();
}

// "r0" at first. Another view changes the letter, another range or an added record the number:
// "s1" is the summary after one such change.
QString AttendanceScreen::bodyKey() const {
    return (m_summary ? QStringLiteral("s") : QStringLiteral("r")) + QString::number(m_counter);
}

QString AttendanceScreen::exportName() const {
    return QStringLiteral("tavimo-attendance-") + Fmt::ymd(m_from) + QLatin1Char('-') + Fmt::ymd(m_to) + QStringLiteral(".csv");
}

// The counter goes up because the view's letter stays the same, and the key must differ for the
// new dates.
void AttendanceScreen::setRange(QDate from, QDate to) {
    m_from = from;
    m_to = to;
    ++m_counter;
    showBody();
}

// Also moves the control when the call does not come from a click. The counter is left alone, as
// another view already changes the key's letter.
void AttendanceScreen::setSummary(bool summary) {
    m_summary = summary;
    m_views->setValue(summary ? QStringLiteral("summary") : QStringLiteral("records"));
    showBody();
}

void AttendanceScreen::showBody() {
    ManagerState* state = m_state;
    // Copied into the fetch functions, so a Loader asks for the range it was made for even if the
    // members change later. With no branch selected, branchId is an empty text.
    const Query query{{QStringLiteral("from"), Fmt::ymd(m_from)},
                      {QStringLiteral("to"), Fmt::ymd(m_to)},
                      {QStringLiteral("branchId"), state->branchId() ? QString::number(*state->branchId()) : QString()}};
    Loader* loader = nullptr;
    if (m_summary) {
        loader = new Loader(
            [state, query] { return state->api().get(state->b() + QStringLiteral("/attendance/summary"), query); },
            [](QWidget* parent, const QJsonObject& reply, Loader::Reload) -> QWidget* {
                const QJsonArray rows = reply.value(QStringLiteral("employees")).toArray();
                if (rows.isEmpty())
                    return new EmptyState(QStringLiteral("monitoring"), QStringLiteral("Nothing to summarise yet"), {}, nullptr,
                                          std::nullopt, parent);
                auto* table = new QTableView(parent);
                table->setObjectName(QStringLiteral("summary"));
                table->setProperty("card", true);
                // The table owns the model, so they go together. It is set before the column modes
                // below, because a mode can be given only to a section that exists.
                table->setModel(new SummaryModel(rows, table));
                table->verticalHeader()->hide();
                // The name takes the room the counts leave, on one line (cut, whole in its tooltip).
                table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
                // After the call for all sections, which would otherwise overwrite this one.
                table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
                table->setWordWrap(false);
                table->setTextElideMode(Qt::ElideRight);
                table->setSelectionMode(QAbstractItemView::NoSelection);
                table->setShowGrid(false);
                table->setEditTriggers(QAbstractItemView::NoEditTriggers);
                table->verticalHeader()->setDefaultSectionSize(40);
                return table;
            },
            bodyKey(), m_page);
    } else {
        // The builder captures this, unlike the summary's, because the rows' signals and dialogs
        // belong to the page.
        loader = new Loader(
            [state, query] { return state->api().get(state->b() + QStringLiteral("/attendance"), query); },
            [this](QWidget* parent, const QJsonObject& reply, Loader::Reload reload) { return records(parent, reply, reload); },
            bodyKey(), m_page);
    }
    loader->setObjectName(bodyKey());
    m_page->setBody(loader);
}

QWidget* AttendanceScreen::records(QWidget* parent, const QJsonObject& reply, std::function<QCoro::Task<void>()> reload) {
    const QJsonArray list = reply.value(QStringLiteral("records")).toArray();
    if (list.isEmpty())
        return new EmptyState(QStringLiteral("event_busy"), QStringLiteral("No check-ins in this period"),
                              QStringLiteral("Employees check in from Staff mode in the Tavimo app, or a manager checks them "
                                             "in from Staff."),
                              nullptr, SalonObject::Comb, parent);
    QList<QJsonObject> rows;
    rows.reserve(list.size());
    for (const QJsonValue& value : list)
        rows.append(value.toObject());
    auto* view = new QListView(parent);
    view->setObjectName(QStringLiteral("records"));
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row for the whole list, which holds because sizeHint gives one
    // height.
    view->setUniformItemSizes(true);
    // Without tracking, moves arrive only while a mouse button is held, and the row buttons could
    // not show the pointer over them.
    view->setMouseTracking(true);
    // Each record is a card of its own on the page: the view draws no box around them, and its viewport
    // paints the page's ground itself, so a card that changes (the pointer over its buttons) repaints the
    // list alone, not the page and the window under it.
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    makeViewportOpaque(view);
    view->setModel(new AttendanceRecordModel(std::move(rows), view));
    // setItemDelegate takes no ownership; the view passed as parent does.
    auto* delegate = new AttendanceRecordDelegate(m_state->can(QStringLiteral("attendance.manage")), view);
    view->setItemDelegate(delegate);
    connect(delegate, &AttendanceRecordDelegate::historyRequested, this,
            [this](const QJsonObject& record) { showAttendanceHistory(this, record.value(QStringLiteral("id")).toInteger()); });
    connect(delegate, &AttendanceRecordDelegate::correctRequested, this, [this, reload](const QJsonObject& record) {
        // The lambda captures nothing: it is gone once the call returns at its first wait, and
        // captures would go with it. Parameters are copied into the coroutine and last until it
        // ends, the reload function included, even if the list that holds the connection is
        // deleted meanwhile.
        [](AttendanceScreen* self, QJsonObject r, std::function<QCoro::Task<void>()> again) -> QCoro::Task<void> {
            auto alive = guard(self);
            const std::optional<bool> changed = co_await AttendanceRecordDialog::open(self, r);
            if (alive && changed.value_or(false) && again)
                co_await again();  // only the records, the range stays
        }(this, record, reload);
    });
    return view;
}

// Works from both views. A cancelled dialog answers with no value, which counts as no change;
// otherwise the new counter gives the body a new key, and the records or the sums are fetched
// again for the same range.
QCoro::Task<void> AttendanceScreen::addRecord() {
    auto alive = guard(this);
    const std::optional<bool> added = co_await AttendanceRecordDialog::open(this, std::nullopt);
    if (!alive || !added.value_or(false))
        co_return;
    ++m_counter;
    showBody();
}

QCoro::Task<void> AttendanceScreen::exportCsv() {
    auto alive = guard(this);
    const Query query{{QStringLiteral("from"), Fmt::ymd(m_from)}, {QStringLiteral("to"), Fmt::ymd(m_to)},
                      {QStringLiteral("format"), QStringLiteral("csv")}};
    // The same path as the records; format=csv is what asks for a file.
    const QString path = m_state->b() + QStringLiteral("/attendance");
    // Taken before the download, so the name keeps the range that was asked for if the user picks
    // another while waiting.
    const QString name = exportName();
    try {
        QByteArray bytes = co_await m_state->api().download(path, query);
        if (!alive)
            co_return;
        const QString label = QStringLiteral("CSV");
        const QStringList extensions{QStringLiteral("csv")};
        co_await saveBytes(this, std::move(bytes), name, label, extensions);
    } catch (...) {
        // Covers the download and the saving alike; with the page gone there is nowhere to show
        // the error.
        if (alive)
            showError(this, std::current_exception());
    }
}

}  // namespace tavimo
