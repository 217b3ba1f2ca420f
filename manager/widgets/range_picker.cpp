/*
 * Builds the date and time pickers and the header button that opens one of them. Each picker is a
 * coroutine that puts a body widget in a dialog frame, enables OK only while the body holds a full
 * answer, and then waits for the dialog to deliver that answer or nothing. For days, clicks and
 * keys end in the calendar's `pick`, whose `rangeChanged` signal refreshes the words above it and
 * then the OK button. For times, the time input is the one source: chips and arrow keys write to
 * it, and its change signal updates everything else.
 */
#include "manager/widgets/range_picker.h"

#include "format/format.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "manager/widgets/form_dialogs.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavimo {

namespace {

// Fixed to US English, so month names and AM/PM read the same whatever the system's locale is.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

// Fmt::date is handed the day as ISO text, such as "2025-01-05".
QString dayText(QDate day) { return Fmt::date(day.toString(Qt::ISODate)); }

// A null limit leaves its side open, and an invalid day stays null instead of turning into a
// limit. With limits 10 Jan and 20 Jan, 5 Jan gives 10 Jan and 25 Jan gives 20 Jan.
QDate clampDay(QDate day, QDate first, QDate last) {
    if (!day.isValid())
        return {};
    if (first.isValid() && day < first)
        return first;
    if (last.isValid() && day > last)
        return last;
    return day;
}

}  // namespace

// Limits may come in either order or be null. The theme's colours for the row of day names are
// read here, while the day cells are drawn by `paintCell`.
RangeCalendar::RangeCalendar(QDate first, QDate last, QWidget* parent) : QCalendarWidget(parent) {
    setObjectName(QStringLiteral("rangeCalendar"));
    setLocale(kLocale);
    setFirstDayOfWeek(Qt::Sunday);
    setGridVisible(false);
    // RangePickerView supplies its own month label and arrows in place of this bar.
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    // The widget knows only one selected date. It serves as the keyboard position, while the range
    // itself lives in `m_start` and `m_end`.
    setSelectionMode(QCalendarWidget::SingleSelection);
    if (first.isValid() && last.isValid() && last < first)
        std::swap(first, last);
    // Open sides get real dates, so `minimumDate()` and `maximumDate()` are valid wherever they
    // are compared later.
    setDateRange(first.isValid() ? first : QDate(1900, 1, 1), last.isValid() ? last : QDate(7999, 12, 31));
    setMinimumSize(300, 260);

    const ThemeData& theme = ThemeScope::of(parent);
    QTextCharFormat header;
    header.setForeground(theme.colors.onSurfaceVariant);
    header.setBackground(theme.colors.surface);
    header.setFont(ThemeData::font(TextRole::LabelMedium));
    setHeaderTextFormat(header);
    // QCalendarWidget shows weekends in red by default; this gives their names the colour of the
    // other days.
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        QTextCharFormat weekend = weekdayTextFormat(day);
        weekend.setForeground(theme.colors.onSurfaceVariant);
        setWeekdayTextFormat(day, weekend);
    }
    // The calendar's keyboard focus sits on this inner table, so key and focus events have to be
    // filtered there, not on the calendar.
    if (auto* view = findChild<QTableView*>()) {
        view->installEventFilter(this);
        view->setFrameShape(QFrame::NoFrame);
        view->setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    }
    connect(this, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });
}

// Never leaves a half-picked range: a single valid end becomes a range of one day, so {5 Jan,
// null} turns into 5 Jan to 5 Jan. With both ends null the range is cleared. The signal goes out
// in every case, even when nothing changed.
void RangeCalendar::setRange(DateRange range) {
    QDate from = clampDay(range.from, minimumDate(), maximumDate());
    QDate to = clampDay(range.to, minimumDate(), maximumDate());
    // Runs after the clamping, which keeps the order of the two ends, so swapping here is enough
    // to put them right.
    if (from.isValid() && to.isValid() && to < from)
        std::swap(from, to);
    if (!from.isValid())
        from = to;
    m_start = from;
    m_end = from.isValid() ? (to.isValid() ? to : from) : QDate();
    if (m_end.isValid()) {
        // Moves only the keyboard position. It does not emit `clicked`, so it does not come back
        // into `pick`.
        setSelectedDate(m_end);
        setCurrentPage(m_end.year(), m_end.month());
    }
    updateCells();
    emit rangeChanged();
}

// Clicks, Enter or Space and the quick chips all come through here. Clicking 10, 15 and 12 in turn
// gives a start of 10, then the range 10 to 15, then a new start of 12, because a finished range
// is replaced by the next click. Clicking the same day twice gives a range of one day. A refused
// day changes nothing and emits nothing. The keyboard position and the shown month are left to the
// caller.
bool RangeCalendar::pick(QDate day) {
    if (!day.isValid() || day < minimumDate() || day > maximumDate())
        return false;
    if (m_single) {
        m_start = day;
        m_end = day;
    } else if (!m_start.isValid() || m_end.isValid() || day < m_start) {
        m_start = day;
        m_end = {};
    } else {
        m_end = day;
    }
    updateCells();
    emit rangeChanged();
    return true;
}

// A range with only its first day picked counts as no range.
std::optional<DateRange> RangeCalendar::range() const {
    if (!complete())
        return std::nullopt;
    return DateRange{m_start, m_end};
}

// Sees the events of the inner table. Enter and Space pick the day at the keyboard position, and
// returning true keeps the table from handling the key as well.
bool RangeCalendar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            pick(selectedDate());
            return true;
        }
    }
    // The dotted focus ring in `paintCell` depends on the table's focus, so the cells are redrawn
    // when focus comes or goes. The event itself still goes on to the base class.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        updateCells();
    return QCalendarWidget::eventFilter(watched, event);
}

// Paints in layers, each over the one before: background, range band, end circle or today's ring,
// focus ring, number. Save and restore keep the pen, brush and font from leaking into the next
// cell.
void RangeCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    const ThemeData& theme = ThemeScope::of(this);
    const ColorRoles& c = theme.colors;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, c.surface);

    const bool enabled = date >= minimumDate() && date <= maximumDate();
    const bool otherMonth = date.month() != monthShown() || date.year() != yearShown();
    // While only the first day is picked the range is treated as that one day, so it gets its
    // filled circle at once but no band.
    const QDate end = m_end.isValid() ? m_end : m_start;
    const bool inRange = m_start.isValid() && date >= m_start && date <= end;
    const bool isEnd = date == m_start || date == end;
    // The circle takes the shorter side of the cell less 4, so a cell of 42 by 36 gets one 32
    // across, centred.
    const qreal d = std::min(rect.width(), rect.height()) - 4.0;
    QRectF circle(0, 0, d, d);
    circle.moveCenter(QRectF(rect).center());

    // The band fills the full width of the days between the ends. On the end days it stops at the
    // middle of the circle, so it seems to come out from behind it. Days of the neighbouring
    // months get none, even when they lie in the range.
    if (inRange && m_start != end && !otherMonth) {
        QRectF band(rect.left(), circle.top(), rect.width(), circle.height());
        if (date == m_start)
            band.setLeft(circle.center().x());
        if (date == end)
            band.setRight(circle.center().x());
        painter->fillRect(band, tokens::withOpacity(c.primary, theme.isDark() ? 0.28 : 0.14));
    }
    QColor text = c.onSurface;
    if (otherMonth)
        text = tokens::withOpacity(c.onSurfaceVariant, 0.55);
    // Comes after the test for the other month, so a day outside the limits has the faintest text
    // in either case.
    if (!enabled)
        text = tokens::withOpacity(c.onSurface, 0.3);
    // An end of the range goes before today: when today is an end, it shows the filled circle and
    // not the outline.
    if (isEnd && inRange && !otherMonth) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primary);
        painter->drawEllipse(circle);
        text = c.onPrimary;
    } else if (date == Clock::now().date()) {
        painter->setPen(QPen(c.primary, 1.2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle.adjusted(1, 1, -1, -1));
        if (enabled && !otherMonth)
            text = c.primary;
    }
    const auto* view = findChild<QTableView*>();
    // Drawn slightly outside the day's circle, so the keyboard position stays visible on a picked
    // day too.
    if (view && view->hasFocus() && date == selectedDate()) {
        painter->setPen(QPen(tokens::withOpacity(c.onSurface, 0.6), 1.5, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    QFont font = ThemeData::font(TextRole::BodyMedium);
    if (isEnd && inRange)
        font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->setPen(text);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// The picker's body: the chosen range in words, a month bar, the calendar.
class RangePickerView : public QWidget {
public:
    // The signals are connected before `setRange`, so the labels follow the first range as well.
    // `onRangeChanged` is still empty at that point, so whoever creates the view must set its own
    // first state, as the pickers do with the OK button.
    RangePickerView(DateRange current, QDate first, QDate last, QWidget* parent, bool single = false)
        : QWidget(parent), m_single(single) {
        setObjectName(single ? QStringLiteral("datePicker") : QStringLiteral("rangePicker"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);

        m_summary = new QLabel(this);
        m_summary->setObjectName(QStringLiteral("rangeSummary"));
        m_summary->setFont(ThemeData::font(TextRole::TitleMedium));
        column->addWidget(m_summary);

        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(0, 8, 0, 0);
        m_month = new QLabel(this);
        m_month->setObjectName(QStringLiteral("rangeMonth"));
        m_month->setFont(ThemeData::font(TextRole::TitleSmall));
        bar->addWidget(m_month, 1);
        m_previous = navButton(QStringLiteral("chevron_left"), QStringLiteral("Previous month"));
        m_next = navButton(QStringLiteral("chevron_right"), QStringLiteral("Next month"));
        bar->addWidget(m_previous);
        bar->addWidget(m_next);
        column->addLayout(bar);

        calendar = new RangeCalendar(first, last, this);
        // Must be set before the user can click, since `pick` reads it to decide between one day
        // and two.
        calendar->setSingle(single);
        column->addWidget(calendar, 1);

        connect(m_previous, &QToolButton::clicked, calendar, &QCalendarWidget::showPreviousMonth);
        connect(m_next, &QToolButton::clicked, calendar, &QCalendarWidget::showNextMonth);
        connect(calendar, &QCalendarWidget::currentPageChanged, this, [this] { refreshMonth(); });
        connect(calendar, &RangeCalendar::rangeChanged, this, [this] { refreshSummary(); });
        calendar->setRange(current);
        if (!calendar->rangeStart().isValid()) {
            // Nothing picked yet: open on the month of today (within the limits).
            const QDate today = clampDay(Clock::now().date(), calendar->minimumDate(), calendar->maximumDate());
            // Sets the keyboard position and not the range, so OK stays disabled until a day is
            // really picked.
            calendar->setSelectedDate(today);
            calendar->setCurrentPage(today.year(), today.month());
        }
        // Called by hand because the calendar reports a page change only when the page differs
        // from the one it already shows.
        refreshMonth();
        refreshSummary();
    }

    RangeCalendar* calendar = nullptr;
    // Called at the end of every `refreshSummary`, once the calendar already holds the new range.
    std::function<void()> onRangeChanged;

private:
    QToolButton* navButton(const QString& icon, const QString& name) {
        auto* button = new QToolButton(this);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setIcon(Icons::icon(icon, ThemeScope::of(parentWidget()).colors.onSurface, 20));
        button->setIconSize(QSize(20, 20));
        button->setAutoRaise(true);
        return button;
    }

    // Both arrows compare first days of months, so the day of the limit plays no part. With a
    // minimum of 10 January, showing January compares 1 January with 1 January and disables
    // "Previous month", while in February it is enabled.
    void refreshMonth() {
        const int year = calendar->yearShown();
        const int month = calendar->monthShown();
        m_month->setText(kLocale.toString(QDate(year, month, 1), QStringLiteral("MMMM yyyy")));
        const QDate min = calendar->minimumDate();
        const QDate max = calendar->maximumDate();
        m_previous->setEnabled(QDate(year, month, 1) > QDate(min.year(), min.month(), 1));
        m_next->setEnabled(QDate(year, month, 1) < QDate(max.year(), max.month(), 1));
    }

    // Also passes the change on to the dialog. In single mode the start alone is shown, as both
    // ends are the same day.
    void refreshSummary() {
        const QDate start = calendar->rangeStart();
        const QDate end = calendar->rangeEnd();
        if (m_single)
            m_summary->setText(start.isValid() ? kLocale.toString(start, QStringLiteral("ddd, d MMM yyyy"))
                                               : QStringLiteral("Pick a day"));
        else
            m_summary->setText((start.isValid() ? dayText(start) : QStringLiteral("Start date")) +
                           QStringLiteral(" \u2013 ") + (end.isValid() ? dayText(end) : QStringLiteral("End date")));
        if (onRangeChanged)
            onRangeChanged();
    }

    QLabel* m_summary = nullptr;
    QLabel* m_month = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    bool m_single = false;
};

}  // namespace

// The body reports each change through `onRangeChanged`, and OK is enabled only when both ends are
// there. Without a context widget no dialog is built and the answer is nothing.
QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* context, DateRange current, QDate first, QDate last) {
    if (!context)
        co_return std::nullopt;
    const QString title = QStringLiteral("Select dates");
    auto* frame = new DialogFrame(title, context);
    frame->setObjectName(QStringLiteral("rangeDialog"));
    auto* view = new RangePickerView(current, first, last, frame);
    frame->body()->addWidget(view);
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    QPushButton* ok = frame->addButton(QStringLiteral("OK"), DialogFrame::Role::Confirm);
    RangeCalendar* calendar = view->calendar;
    view->onRangeChanged = [ok, calendar] { ok->setEnabled(calendar->complete()); };
    // The view's constructor has already set the first range, before the callback existed, so the
    // button's first state is set here.
    ok->setEnabled(calendar->complete());
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    QObject::connect(ok, &QPushButton::clicked, frame, [frame, calendar] {
        // The two ends travel through the dialog host as a list in a QVariant: first the start,
        // then the end. The type must match the one `showDialog` is asked for below.
        if (const std::optional<DateRange> range = calendar->range())
            DialogHost::finish(frame, QVariant::fromValue(QList<QDate>{range->from, range->to}));
    });
    DialogOptions dialog{.escapeCloses = true, .scrimCloses = true, .width = 340, .title = title};
    const std::optional<QList<QDate>> answer = co_await showDialog<QList<QDate>>(context, frame, std::move(dialog));
    // Covers a cancelled dialog, and makes sure both `at` calls have an element to read.
    if (!answer || answer->size() != 2)
        co_return std::nullopt;
    co_return DateRange{answer->at(0), answer->at(1)};
}

// Uses the same body as the range picker in single mode, where both ends are always the same day.
// A null `current` makes an empty range, so OK starts disabled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate current, QDate first, QDate last, QString title) {
    if (!context)
        co_return std::nullopt;
    auto* frame = new DialogFrame(title, context);
    frame->setObjectName(QStringLiteral("dateDialog"));
    auto* view = new RangePickerView(DateRange{current, current}, first, last, frame, true);
    frame->body()->addWidget(view);
    RangeCalendar* calendar = view->calendar;

    // The common answers, one calendar step (QDate::addDays) apart; a day outside the limits is not offered.
    auto* quick = new QHBoxLayout;
    quick->setSpacing(8);
    // Read once, so both chips count from the same day even if midnight passes while the dialog is
    // being built.
    const QDate today = Clock::now().date();
    for (const auto& [text, day] : {std::pair{QStringLiteral("Today"), today},
                                    std::pair{QStringLiteral("Tomorrow"), today.addDays(1)}}) {
        auto* chip = new Chip(text, frame, {}, false);
        // The object name hangs on the label's text: if "Today" is reworded above, this comparison
        // has to change with it, or both chips end up named "tomorrow".
        chip->setObjectName(text == QLatin1String("Today") ? QStringLiteral("today") : QStringLiteral("tomorrow"));
        // Compares with the calendar's own limits, which are already in order and filled in where
        // the caller gave none.
        chip->setEnabled(day >= calendar->minimumDate() && day <= calendar->maximumDate());
        const QDate picked = day;
        // `pick` sets the answer and, through the signal, the OK button, but it moves neither the
        // keyboard position nor the page. The two calls after it do that, so that Tomorrow on the
        // last day of a month turns to the next one.
        QObject::connect(chip, &QPushButton::clicked, calendar, [calendar, picked] {
            calendar->pick(picked);
            calendar->setSelectedDate(picked);
            calendar->setCurrentPage(picked.year(), picked.month());
        });
        quick->addWidget(chip);
    }
    quick->addStretch(1);
    frame->body()->addLayout(quick);

    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    QPushButton* ok = frame->addButton(QStringLiteral("OK"), DialogFrame::Role::Confirm);
    view->onRangeChanged = [ok, calendar] { ok->setEnabled(calendar->complete()); };
    ok->setEnabled(calendar->complete());
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    QObject::connect(ok, &QPushButton::clicked, frame, [frame, calendar] {
        // Either end would do as the answer, since single mode sets both to the picked day.
        if (calendar->complete())
            DialogHost::finish(frame, calendar->rangeStart());
    });
    DialogOptions dialog{.escapeCloses = true, .scrimCloses = true, .width = 340, .title = title};
    co_return co_await showDialog<QDate>(context, frame, std::move(dialog));
}

// ---------------------------------------------------------------------------------------------------------

QString timeText(QTime time) {
    // An invalid time shows the placeholder that Fmt keeps for missing values.
    if (!time.isValid())
        return Fmt::missing;
    // The format has a single space, the one before AM/PM, so replacing every space changes just
    // that one and keeps "2:30 PM" on one line.
    return kLocale.toString(time, QStringLiteral("h:mm AP")).replace(QLatin1Char(' '), QChar(0x202F));
}

// Works in minutes since midnight. From 9:05 with a step of 15, (545 + 14) / 15 * 15 is 555, so
// the first time is 9:15. A span that contains no multiple, such as 9:05 to 9:10, gives an empty
// list.
QList<QTime> TimeSlots::times() const {
    QList<QTime> out;
    // The lower bound on the step also keeps the loop below from dividing by zero or never ending.
    if (!first.isValid() || !last.isValid() || last < first || stepMinutes < 1 || stepMinutes > 720)
        return out;
    // Seconds in `first` round up to the next minute, so nothing is offered before it: 9:00:30
    // counts as 9:01. Seconds in `last` are simply dropped. As `to` is at most 1439, each QTime
    // made in the loop is valid.
    const int from = first.hour() * 60 + first.minute() + (first.second() > 0 ? 1 : 0);
    const int to = last.hour() * 60 + last.minute();
    // Multiples of the step past midnight: 9:15, 9:30 … whatever minute the first one is given at.
    for (int m = (from + stepMinutes - 1) / stepMinutes * stepMinutes; m <= to; m += stepMinutes)
        out << QTime(m / 60, m % 60);
    return out;
}

// Distance is measured within one day and does not wrap at midnight: with the default slots 23:58
// gives 23:45, not 0:00.
QTime TimeSlots::nearest(QTime time) const {
    if (!time.isValid())
        return {};
    QTime best;
    int bestGap = 0;
    for (QTime t : times()) {
        const int gap = qAbs(t.secsTo(time));
        // The times come earliest first, so `<=` lets the later one win a tie: 9:07:30 lies 450
        // seconds from both 9:00 and 9:15 and gives 9:15.
        if (!best.isValid() || gap <= bestGap) {
            best = t;
            bestGap = gap;
        }
    }
    return best;
}

// Keeps any minute, not just multiples of the step: within 9:00 to 21:00, 9:07 stays 9:07 and 8:30
// becomes 9:00. The check for an empty list also ensures that `from` is not above `to`, which
// std::clamp requires. The bounds are rounded as in `times`, and the two must stay alike.
QTime TimeSlots::within(QTime time) const {
    if (!time.isValid() || times().isEmpty())
        return {};
    const int from = first.hour() * 60 + first.minute() + (first.second() > 0 ? 1 : 0);
    const int to = last.hour() * 60 + last.minute();
    const int at = std::clamp(time.hour() * 60 + time.minute(), from, to);
    return QTime(at / 60, at % 60);
}

namespace {

// The time picker's body: the chosen time in an input that takes any minute, and a chip per quick choice.
class TimePickerView : public QWidget {
public:
    // Builds the input and the chips, then shows the first time. When no times are offered, the
    // label takes the place of the input and the chosen time stays null, which keeps OK disabled.
    TimePickerView(QTime current, const TimeSlots& offered, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("timePicker"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_summary = new QLabel(QStringLiteral("Pick a time"), this);
        m_summary->setObjectName(QStringLiteral("timeSummary"));
        m_summary->setFont(ThemeData::font(TextRole::TitleMedium));
        column->addWidget(m_summary);
        m_edit = new QTimeEdit(this);
        m_edit->setObjectName(QStringLiteral("timeEdit"));
        m_edit->setAccessibleName(QStringLiteral("Time"));
        m_edit->setFont(ThemeData::font(TextRole::TitleMedium));
        m_edit->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_edit->setDisplayFormat(QStringLiteral("h:mm AP"));
        m_edit->setFixedWidth(150);
        column->addWidget(m_edit);

        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* box = new QWidget(scroll);
        box->setObjectName(QStringLiteral("timeSlots"));
        auto* flow = new FlowLayout(box);
        flow->setPreferredWidth(kWidth - 16);
        const QList<QTime> times = offered.times();
        for (int i = 0; i < times.size(); ++i) {
            const QTime t = times[i];
            auto* chip = new Chip(timeText(t), box, QStringLiteral("time.") + t.toString(QStringLiteral("HH:mm")));
            chip->setFixedWidth(kChipWidth);  // a grid of four a row, however long the text
            // Lets `eventFilter` see the arrow keys pressed on a chip.
            chip->installEventFilter(this);
            QObject::connect(chip, &QPushButton::clicked, this, [this, t] { choose(t); });
            flow->addWidget(chip);
            // Appended in the order of `times()`, earliest first; the arrow keys step through this
            // list by index.
            m_chips.append({t, chip});
        }
        scroll->setWidget(box);
        box->ensurePolished();  // the chips' height comes from the style sheet
        // Tall enough for a working day's quarters to need little scrolling, never the whole window.
        const int needed = flow->heightForWidth(kWidth - 16) + 4;
        scroll->setFixedHeight(qMin(needed, 300));
        // When all the chips fit, the scroll bar is kept away, so it cannot take width from the
        // rows.
        if (needed <= 300)
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(scroll);
        // This and `m_offered` must be set before `display` runs below, because `scrollToChosen`
        // uses both.
        m_scroll = scroll;
        m_offered = offered;

        const bool any = !times.isEmpty();
        m_summary->setVisible(!any);
        m_edit->setVisible(any);
        if (any) {
            // Clamping the first and last minute of the day yields the offered bounds themselves,
            // so the input accepts just those hours.
            m_edit->setTimeRange(offered.within(QTime(0, 0)), offered.within(QTime(23, 59)));
            // The time as it stands, to the minute: OK without a touch gives it back unchanged.
            const QTime start = current.isValid() ? offered.within(current) : times.first();
            // The signal is connected only afterwards, and setting a time the input already holds
            // would not emit it, so `display` is called directly for the start time.
            m_edit->setTime(start);
            QObject::connect(m_edit, &QTimeEdit::timeChanged, this, [this](QTime t) { display(t); });
            display(start);
        }
    }

    static constexpr int kWidth = 420;
    static constexpr int kChipWidth = 92;
    QTime chosen() const { return m_chosen; }
    std::function<void()> onChosen;

    // A quick choice: the input takes it.
    void choose(QTime t) {
        // Does not touch `m_chosen` itself: the input emits `timeChanged`, and `display` does the
        // rest, just as for a typed time.
        if (t.isValid())
            m_edit->setTime(t);
    }

protected:
    // The chips have their places only once the dialog is laid out: then the chosen time scrolls into view
    // (in the constructor it would scroll by sizes not yet known, to the end of the day).
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        QTimer::singleShot(0, this, [this] { scrollToChosen(); });
    }

    // The arrows move along the times (Left/Right one, Up/Down one row's worth of four).
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A step past either end stops at the end: Up from the second chip gives 1 - 4 = -3, which
        // becomes index 0. With quarter-hour steps Down from 9:00 lands on 10:00.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int by = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -4 : key == Qt::Key_Down ? 4 : 0;
            if (by != 0) {
                int index = -1;
                for (int i = 0; i < m_chips.size(); ++i)
                    if (m_chips[i].second == watched)
                        index = i;
                if (index >= 0) {
                    const int next = std::clamp(index + by, 0, int(m_chips.size()) - 1);
                    choose(m_chips[next].first);
                    // Focus moves along with the choice, so the next arrow key counts from the new
                    // chip.
                    m_chips[next].second->setFocus(Qt::TabFocusReason);
                    return true;
                }
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The input's time is the answer; the chip of that very time, if there is one, shows chosen.
    void display(QTime t) {
        // Set first, because both `scrollToChosen` and the `onChosen` callback read it.
        m_chosen = t;
        for (const auto& [time, chip] : m_chips) {
            // Keeps the chips silent while their checked state is brought in line with the input.
            const QSignalBlocker block(chip);
            chip->setChecked(time == t);
        }
        scrollToChosen();
        if (onChosen)
            onChosen();
    }
    // The chip of the chosen time, or the nearest one, in view.
    void scrollToChosen() {
        // A typed minute may have no chip of its own: with quarter-hour chips 9:07 brings 9:00
        // into view, being 7 minutes away against 8 for 9:15. The time found comes from the same
        // list as the chips, so the equality test below can find it.
        const QTime near = m_offered.nearest(m_chosen);
        for (const auto& [time, chip] : m_chips)
            if (time == near)
                m_scroll->ensureWidgetVisible(chip);
    }

    QLabel* m_summary = nullptr;
    QTimeEdit* m_edit = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<std::pair<QTime, QPushButton*>> m_chips;
    TimeSlots m_offered;
    QTime m_chosen;
};

}  // namespace

// Follows the same pattern as the day pickers, with OK tied to a valid chosen time. The view picks
// its first time before `onChosen` is set, so the button's first state is set by hand.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime current, TimeSlots offered, QString title) {
    if (!context)
        co_return std::nullopt;
    auto* frame = new DialogFrame(title, context);
    frame->setObjectName(QStringLiteral("timeDialog"));
    auto* view = new TimePickerView(current, offered, frame);
    frame->body()->addWidget(view);
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    QPushButton* ok = frame->addButton(QStringLiteral("OK"), DialogFrame::Role::Confirm);
    view->onChosen = [ok, view] { ok->setEnabled(view->chosen().isValid()); };
    ok->setEnabled(view->chosen().isValid());
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    QObject::connect(ok, &QPushButton::clicked, frame, [frame, view] {
        if (view->chosen().isValid())
            DialogHost::finish(frame, view->chosen());
    });
    DialogOptions dialog{.escapeCloses = true, .scrimCloses = true, .width = TimePickerView::kWidth, .title = title};
    co_return co_await showDialog<QTime>(context, frame, std::move(dialog));
}

// ---------------------------------------------------------------------------------------------------------

RangeButton::RangeButton(QDate from, QDate to, Change onChange, QWidget* parent)
    : QPushButton(parent), m_onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("rangeButton"));
    setProperty("variant", QStringLiteral("outlined"));
    setIconSize(QSize(18, 18));
    // Only shows the range. The `onChange` callback is not called for the range given at
    // construction.
    setRange(from, to);
    refreshIcon();
    // The task that `open` returns is not kept: a QCoro task starts at once and runs on without
    // its handle.
    connect(this, &QPushButton::clicked, this, [this] { open(); });
}

// Takes the wider of the style's own hint and the sum of text, icon, gap and padding on both
// sides. For a text of 150, an icon of 18 and a padding of 24 the sum is 150 + 18 + 8 + 48 + 2 =
// 226.
QSize RangeButton::sizeHint() const {
    QSize size = QPushButton::sizeHint();
    const int wanted = fontMetrics().horizontalAdvance(text()) + iconSize().width() + 8 +
                       2 * ThemeScope::of(this).buttonPaddingH + 2;
    size.setWidth(std::max(size.width(), wanted));
    return size;
}

QString RangeButton::label(QDate from, QDate to) {
    return dayText(from) + QStringLiteral(" \u2013 ") + dayText(to);
}

QDate RangeButton::firstSelectable() { return QDate(2024, 1, 1); }

// Worked out on each call, so a button that stays on screen past midnight offers the new tomorrow
// the next time it opens.
QDate RangeButton::lastSelectable() { return Clock::now().date().addDays(1); }

// Takes the dates as they are, without ordering or clamping them, and does not call `onChange`.
// The accessible name is built from the text just set, so it has to come second.
void RangeButton::setRange(QDate from, QDate to) {
    m_from = from;
    m_to = to;
    setText(label(from, to));
    setAccessibleName(QStringLiteral("Date range ") + text());
}

// The icon is made in one fixed colour, so it has to be made again when the theme or palette
// changes. The event still goes on to the base class.
bool RangeButton::event(QEvent* event) {
    if (event->type() == ThemeScope::changeEvent() || event->type() == QEvent::PaletteChange)
        refreshIcon();
    return QPushButton::event(event);
}

void RangeButton::refreshIcon() {
    setIcon(Icons::icon(QStringLiteral("calendar_month"), ThemeScope::of(this).colors.primary, 18));
}

// Runs one picker at a time: a click while one is open returns at once.
QCoro::Task<void> RangeButton::open() {
    if (m_picking)
        co_return;
    m_picking = true;
    auto alive = guard(this);
    const DateRange current{m_from, m_to};
    const std::optional<DateRange> picked = co_await pickDateRange(this, current, firstSelectable(), lastSelectable());
    // The button can be destroyed while the dialog is open, so no member may be touched after the
    // wait until this check has passed.
    if (!alive)
        co_return;
    // Cleared before the test for an answer, otherwise a cancelled picker would leave the button
    // unable to open again.
    m_picking = false;
    if (!picked)
        co_return;
    setRange(picked->from, picked->to);
    // Comes after `setRange`, so a handler that reads `from()` or `to()` sees the new dates.
    if (m_onChange)
        m_onChange(picked->from, picked->to);
}

}  // namespace tavimo
