#pragma once
// Date ranges: the button pages put in their header, and the range picker it opens on the dialog host.
//
//     auto* range = new RangeButton(m_from, m_to, [this](QDate from, QDate to) {
//         m_from = from; m_to = to; m_loader->setKey(rangeKey());
//     }, page);
//
// Days from 1 January 2024 to tomorrow can be picked. One day and one time of day have pickers of their
// own on the dialog host, each completing with the answer or nothing when cancelled:
//     if (std::optional<QDate> day = co_await pickDate(this, m_day, today, today.addDays(90))) ...
//     const TimeSlots open{.first = QTime(9, 0), .last = QTime(21, 0)};   // named: see form_dialogs.h
//     if (std::optional<QTime> at = co_await pickTime(this, m_at, open)) ...

#include <QCalendarWidget>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QTime>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace tavimo {

struct DateRange {
    QDate from;
    QDate to;
    bool operator==(const DateRange&) const = default;
};

// A month calendar that picks a range with two clicks: the first day, then the last (a day before the
// first starts again from it). Days outside the limits cannot be picked. Enter or Space picks the day
// with the keyboard focus.
class RangeCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    RangeCalendar(QDate first, QDate last, QWidget* parent = nullptr);

    // In single mode a click picks one day: the range starts and ends on it.
    void setSingle(bool single) { m_single = single; }
    bool single() const { return m_single; }

    // Selects a whole range (clamped to the limits; the ends swapped when backwards) and shows its last
    // month.
    void setRange(DateRange range);
    // What a click on `day` does. False when the day cannot be picked.
    bool pick(QDate day);

    QDate rangeStart() const { return m_start; }
    QDate rangeEnd() const { return m_end; }  // null while only the first day is picked
    bool complete() const { return m_start.isValid() && m_end.isValid(); }
    std::optional<DateRange> range() const;

signals:
    void rangeChanged();

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDate m_start;
    QDate m_end;
    bool m_single = false;
};

// Opens the range picker on `current` and completes with the range the user confirmed, or nothing when
// cancelled (Cancel, Escape, a click outside).
QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* context, DateRange current, QDate first, QDate last);

// Opens the day picker on `current` (clamped to the limits; a null or invalid limit is no limit) with
// "Today" and "Tomorrow" for the common answers, and completes with the day confirmed, or nothing when
// cancelled. Without a valid `current` nothing is picked until the user clicks a day.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate current, QDate first = {}, QDate last = {},
                                           QString title = QStringLiteral("Select date"));

// The times of day the time picker offers: any minute from `first` to `last`, with a quick choice every
// `stepMinutes` past midnight.
struct TimeSlots {
    QTime first = QTime(0, 0);
    QTime last = QTime(23, 59);
    int stepMinutes = 15;

    // The offered times, earliest first (none when last is before first or the step is not 1 to 720).
    QList<QTime> times() const;
    // The offered time nearest to `time` (the later one on a tie); null when none is offered or `time` is
    // null or invalid.
    QTime nearest(QTime time) const;
    // `time` to the minute, kept within first to last; null when no time is offered or `time` is invalid.
    QTime within(QTime time) const;
};

// Opens the time picker on `current` itself, to the minute (kept within the offered hours): the time in
// an input that takes any hour and minute, and a chip per step for the quick answers. OK completes with
// the time shown, so opening the picker and pressing OK gives `current` back; nothing when cancelled.
// Without a valid `current` the picker opens on the first quick choice. Inside a coroutine pass `offered`
// as a braced list or a named variable (see form_dialogs.h).
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime current, TimeSlots offered = {},
                                           QString title = QStringLiteral("Select time"));

// "2:30 PM" with a narrow no-break space before AM/PM, as Fmt::time writes times.
QString timeText(QTime time);

// An outlined button with a calendar icon showing "5 Jan 2025 – 12 Jan 2025"; pressed, it opens the
// range picker on its range (first day 1 January 2024, last day tomorrow) and, when the user confirms
// one, shows the new range and hands it to `onChange`. Cancelling changes nothing.
class RangeButton : public QPushButton {
    Q_OBJECT
public:
    using Change = std::function<void(QDate from, QDate to)>;

    RangeButton(QDate from, QDate to, Change onChange, QWidget* parent = nullptr);

    void setRange(QDate from, QDate to);
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    // True while the picker is open.
    bool picking() const { return m_picking; }

    static QString label(QDate from, QDate to);
    static QDate firstSelectable();  // 1 January 2024
    static QDate lastSelectable();   // tomorrow, by Clock::now()

    // The dates are never cut: as wide as the text in the font the button shows it in.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;

private:
    QCoro::Task<void> open();
    void refreshIcon();

    QDate m_from;
    QDate m_to;
    Change m_onChange;
    bool m_picking = false;
};

}  // namespace tavimo
