/*
 * Keeps the chosen day, the view and a reload counter, and shows what a loader brings for them.
 * Changes of day and new bookings go through refreshHeader(), which gives the loader the key made
 * by loaderKey(); loadDay() fetches the data and build() turns it into an empty state, a grid or a
 * list. Switching the view leaves the key alone and only rebuilds. The coroutines that wait for a
 * dialog check that the screen still exists before they touch its members.
 */
#include "manager/front_desk/bookings/bookings_screen.h"

#include "api/api_client.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/bookings/appointment_dialog.h"
#include "manager/front_desk/bookings/bookings_list.h"
#include "manager/front_desk/bookings/day_grid.h"
#include "manager/manager_scope.h"
#include "manager/widgets/page.h"
#include "money/money.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/segmented_choice.h"

#include <QJsonArray>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Anything that is no array gives an empty list, and entries that are no objects are dropped, so
// the views receive objects alone.
QList<QJsonObject> objects(const QJsonValue& list) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject())
            out << v.toObject();
    return out;
}

// The button has no text, so the tip also serves as its accessible name.
QToolButton* iconButton(const QString& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(icon, ThemeScope::of(parent).colors.onSurfaceVariant, 22));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// The day's bookings and the branch's employees (the coroutine gets what it uses as parameters).
QCoro::Task<QJsonObject> loadDay(QPointer<ManagerState> app, QDate day) {
    // Without a branch there is nothing to ask for. build() finds no bookings in the empty object
    // and shows the empty state.
    if (!app || !app->branchId())
        co_return QJsonObject();
    // One day is asked for as a range that starts and ends on it: for 5 March 2025 both ends are
    // 2025-03-05.
    Query range;
    range.append({QStringLiteral("from"), Fmt::ymd(day)});
    range.append({QStringLiteral("to"), Fmt::ymd(day)});
    Query byBranch;
    byBranch.append({QStringLiteral("branchId"), QString::number(*app->branchId())});
    // Both are on their way before the first answer is awaited.
    QCoro::Task<QJsonObject> bookings = app->api().get(app->br() + QStringLiteral("/bookings"), range);
    QCoro::Task<QJsonObject> employees = app->api().get(app->b() + QStringLiteral("/employees"), byBranch);
    // The app is not used from here on, as it may be gone by the time an answer arrives.
    const QJsonObject b = co_await std::move(bookings);
    const QJsonObject e = co_await std::move(employees);
    QJsonObject result;
    result.insert(QStringLiteral("bookings"), b.value(QLatin1String("bookings")).toArray());
    result.insert(QStringLiteral("employees"), e.value(QLatin1String("employees")).toArray());
    co_return result;
}

}  // namespace

BookingsScreen::BookingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bookingsScreen"));
    setAccessibleName(QStringLiteral("Bookings"));
    // The callback re-reads the branch and the right to book, so running it brings both the button
    // and the loader's key up to date.
    ManagerState& state = ManagerScope::of(this, [this] { refreshHeader(); });
    m_state = &state;
    m_day = Clock::now().date();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Bookings"), {}, this);
    column->addWidget(m_page);

    QToolButton* previous = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous day"), m_page);
    connect(previous, &QToolButton::clicked, this, [this] { previousDay(); });
    auto* today = new QPushButton(QStringLiteral("Today"), m_page);
    today->setProperty("variant", QStringLiteral("text"));
    connect(today, &QPushButton::clicked, this, [this] { showToday(); });
    QToolButton* next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Next day"), m_page);
    connect(next, &QToolButton::clicked, this, [this] { nextDay(); });
    QToolButton* pick = iconButton(QStringLiteral("calendar_month"), QStringLiteral("Pick a date"), m_page);
    connect(pick, &QToolButton::clicked, this, [this] { pickDay(); });
    m_view = new SegmentedChoice({{QStringLiteral("calendar"), QStringLiteral("Calendar"), QStringLiteral("view_week")},
                                  {QStringLiteral("list"), QStringLiteral("List"), QStringLiteral("list")}},
                                 QStringLiteral("calendar"), m_page);
    connect(m_view, &SegmentedChoice::changed, this,
            [this](const QString& value) { setCalendar(value == QLatin1String("calendar")); });
    m_appointment = new QPushButton(QStringLiteral("Appointment"), m_page);
    m_appointment->setObjectName(QStringLiteral("appointment"));
    m_appointment->setIcon(Icons::icon(QStringLiteral("add"), ThemeScope::of(this).colors.onPrimary, 20));
    connect(m_appointment, &QPushButton::clicked, this, [this] { newAppointment(); });
    m_page->setHeaderActions({previous, today, next, pick, m_view, m_appointment});

    QPointer<ManagerState> app = m_state;
    // Reads the day when the loader calls it, not when the screen is built, so a later fetch asks
    // for the day chosen by then.
    auto load = [this, app] { return loadDay(app, m_day); };
    m_loader = new Loader(load, [this](QWidget* into, const QJsonObject& day, Loader::Reload) {
        return build(into, day);
    }, loaderKey(), m_page);
    m_page->setBody(m_loader);
    // Comes last because it uses the page, the button, the view choice and the loader made above.
    refreshHeader();
}

// For 5 March 2025 after two bookings in branch 7 this is "2025-03-05-2-7"; with no branch it ends
// in the dash.
QString BookingsScreen::loaderKey() const {
    const QString branch = m_state && m_state->branchId() ? QString::number(*m_state->branchId()) : QString();
    return Fmt::ymd(m_day) + QLatin1Char('-') + QString::number(m_reloads) + QLatin1Char('-') + branch;
}

void BookingsScreen::refreshHeader() {
    m_page->setSubtitle(Fmt::date(Fmt::ymd(m_day)));
    m_appointment->setVisible(m_state && m_state->can(QStringLiteral("bookings.manage")));
    // Should this report a change, setCalendar() gets the value it already has and returns, so the
    // two cannot call each other in a loop.
    m_view->setValue(m_calendar ? QStringLiteral("calendar") : QStringLiteral("list"));
    if (m_loader)
        m_loader->setKey(loaderKey());
}

// An invalid date leaves the day as it is. The same day again gives the same key.
void BookingsScreen::setDay(QDate day) {
    if (!day.isValid())
        return;
    m_day = day;
    refreshHeader();
}

// Calendar steps, never 24-hour steps: a day with a clock change is not 24 hours long.
void BookingsScreen::previousDay() { setDay(m_day.addDays(-1)); }
void BookingsScreen::nextDay() { setDay(m_day.addDays(1)); }
// Asks the clock at each press, so a screen left open past midnight goes to the new day.
void BookingsScreen::showToday() { setDay(Clock::now().date()); }

void BookingsScreen::setCalendar(bool calendar) {
    if (calendar == m_calendar)
        return;
    // Set before the rebuild, because build() reads it to choose the view.
    m_calendar = calendar;
    refreshHeader();
    m_loader->rebuild();  // the same data, the other view
}

QCoro::Task<void> BookingsScreen::pickDay() {
    // The screen can be destroyed while the picker is open; the guard tells so afterwards, and is
    // tested before any member is used.
    auto alive = guard(this);
    const QDate today = Clock::now().date();
    // The picker runs from 1 January 2024 to 365 days from today. The arrow buttons are not held
    // to this range.
    const std::optional<QDate> picked = co_await pickDate(this, m_day, QDate(2024, 1, 1), today.addDays(365));
    if (!alive || !picked)
        co_return;
    setDay(*picked);
}

QCoro::Task<void> BookingsScreen::newAppointment() {
    // Tested again although the button is hidden without the right, since this method is public.
    if (!m_state || !m_state->can(QStringLiteral("bookings.manage")))
        co_return;
    auto alive = guard(this);
    const std::optional<bool> booked = co_await AppointmentDialog::open(this, m_day);
    if (!alive || !booked || !*booked)
        co_return;
    // The day and branch are the same as before, so without a raised counter the key would not
    // change and the new booking would not be fetched. The screen stays on its day even if the
    // dialog booked another one.
    ++m_reloads;
    refreshHeader();
}

QWidget* BookingsScreen::build(QWidget* parent, const QJsonObject& day) {
    const QList<QJsonObject> bookings = objects(day.value(QLatin1String("bookings")));
    if (bookings.isEmpty())
        return new EmptyState(QStringLiteral("event_available"), QStringLiteral("No bookings on this day"), {}, nullptr,
                              std::nullopt, parent);
    if (m_calendar)
        return new DayGridView(bookings, objects(day.value(QLatin1String("employees"))), parent);
    // The list calls the formatter later, as rows are first drawn, so the app is held by a pointer
    // that turns null when it is gone.
    QPointer<ManagerState> app = m_state;
    return new BookingsList(bookings, [app](const QJsonValue& total) -> QString {
        if (!app)
            return Fmt::missing;
        // A total that is no amount shows as missing rather than breaking the page.
        try {
            if (total.isNull() || total.isUndefined())
                return app->money(std::nullopt).format();
            // A number is written with two decimals before it is read as money: 1250.5 becomes
            // "1250.50".
            if (total.isDouble())
                return app->money(QString::number(total.toDouble(), 'f', 2)).format();
            return app->money(total.toString()).format();
        } catch (const MoneyFormatError&) {
            // These texts are built during painting, and Qt does not support exceptions that pass
            // through its event handling.
            return Fmt::missing;
        }
    }, parent);
}

}  // namespace tavimo
