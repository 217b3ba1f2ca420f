#include "manager/widgets/range_picker.h"

#include "format/format.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "manager/widgets/form_dialogs.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavimo {

namespace {

const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

QString dayText(QDate day) { return Fmt::date(day.toString(Qt::ISODate)); }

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

RangeCalendar::RangeCalendar(QDate first, QDate last, QWidget* parent) : QCalendarWidget(parent) {
    setObjectName(QStringLiteral("rangeCalendar"));
    setLocale(kLocale);
    setFirstDayOfWeek(Qt::Sunday);
    setGridVisible(false);
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    setSelectionMode(QCalendarWidget::SingleSelection);
    if (first.isValid() && last.isValid() && last < first)
        std::swap(first, last);
    setDateRange(first.isValid() ? first : QDate(1900, 1, 1), last.isValid() ? last : QDate(7999, 12, 31));
    setMinimumSize(300, 260);

    const ThemeData& theme = ThemeScope::of(parent);
    QTextCharFormat header;
    header.setForeground(theme.colors.onSurfaceVariant);
    header.setBackground(theme.colors.surface);
    header.setFont(ThemeData::font(TextRole::LabelMedium));
    setHeaderTextFormat(header);
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        QTextCharFormat weekend = weekdayTextFormat(day);
        weekend.setForeground(theme.colors.onSurfaceVariant);
        setWeekdayTextFormat(day, weekend);
    }
    if (auto* view = findChild<QTableView*>()) {
        view->installEventFilter(this);
        view->setFrameShape(QFrame::NoFrame);
        view->setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    }
    connect(this, &QCalendarWidget::clicked, this, [this](QDate day) { pick(day); });
}

void RangeCalendar::setRange(DateRange range) {
    QDate from = clampDay(range.from, minimumDate(), maximumDate());
    QDate to = clampDay(range.to, minimumDate(), maximumDate());
    if (from.isValid() && to.isValid() && to < from)
        std::swap(from, to);
    if (!from.isValid())
        from = to;
    m_start = from;
    m_end = from.isValid() ? (to.isValid() ? to : from) : QDate();
    if (m_end.isValid()) {
        setSelectedDate(m_end);
        setCurrentPage(m_end.year(), m_end.month());
    }
    updateCells();
    emit rangeChanged();
}

bool RangeCalendar::pick(QDate day) {
    if (!day.isValid() || day < minimumDate() || day > maximumDate())
        return false;
    if (!m_start.isValid() || m_end.isValid() || day < m_start) {
        m_start = day;
        m_end = {};
    } else {
        m_end = day;
    }
    updateCells();
    emit rangeChanged();
    return true;
}

std::optional<DateRange> RangeCalendar::range() const {
    if (!complete())
        return std::nullopt;
    return DateRange{m_start, m_end};
}

bool RangeCalendar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            pick(selectedDate());
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        updateCells();
    return QCalendarWidget::eventFilter(watched, event);
}

void RangeCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    const ThemeData& theme = ThemeScope::of(this);
    const ColorRoles& c = theme.colors;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, c.surface);

    const bool enabled = date >= minimumDate() && date <= maximumDate();
    const bool otherMonth = date.month() != monthShown() || date.year() != yearShown();
    const QDate end = m_end.isValid() ? m_end : m_start;
    const bool inRange = m_start.isValid() && date >= m_start && date <= end;
    const bool isEnd = date == m_start || date == end;
    const qreal d = std::min(rect.width(), rect.height()) - 4.0;
    QRectF circle(0, 0, d, d);
    circle.moveCenter(QRectF(rect).center());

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
    if (!enabled)
        text = tokens::withOpacity(c.onSurface, 0.3);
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
    RangePickerView(DateRange current, QDate first, QDate last, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rangePicker"));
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
        column->addWidget(calendar, 1);

        connect(m_previous, &QToolButton::clicked, calendar, &QCalendarWidget::showPreviousMonth);
        connect(m_next, &QToolButton::clicked, calendar, &QCalendarWidget::showNextMonth);
        connect(calendar, &QCalendarWidget::currentPageChanged, this, [this] { refreshMonth(); });
        connect(calendar, &RangeCalendar::rangeChanged, this, [this] { refreshSummary(); });
        calendar->setRange(current);
        refreshMonth();
        refreshSummary();
    }

    RangeCalendar* calendar = nullptr;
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

    void refreshMonth() {
        const int year = calendar->yearShown();
        const int month = calendar->monthShown();
        m_month->setText(kLocale.toString(QDate(year, month, 1), QStringLiteral("MMMM yyyy")));
        const QDate min = calendar->minimumDate();
        const QDate max = calendar->maximumDate();
        m_previous->setEnabled(QDate(year, month, 1) > QDate(min.year(), min.month(), 1));
        m_next->setEnabled(QDate(year, month, 1) < QDate(max.year(), max.month(), 1));
    }

    void refreshSummary() {
        const QDate start = calendar->rangeStart();
        const QDate end = calendar->rangeEnd();
        m_summary->setText((start.isValid() ? dayText(start) : QStringLiteral("Start date")) +
                           QStringLiteral(" \u2013 ") + (end.isValid() ? dayText(end) : QStringLiteral("End date")));
        if (onRangeChanged)
            onRangeChanged();
    }

    QLabel* m_summary = nullptr;
    QLabel* m_month = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
};

}  // namespace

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
    ok->setEnabled(calendar->complete());
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    QObject::connect(ok, &QPushButton::clicked, frame, [frame, calendar] {
        if (const std::optional<DateRange> range = calendar->range())
            DialogHost::finish(frame, QVariant::fromValue(QList<QDate>{range->from, range->to}));
    });
    DialogOptions dialog{.escapeCloses = true, .scrimCloses = true, .width = 340, .title = title};
    const std::optional<QList<QDate>> answer = co_await showDialog<QList<QDate>>(context, frame, std::move(dialog));
    if (!answer || answer->size() != 2)
        co_return std::nullopt;
    co_return DateRange{answer->at(0), answer->at(1)};
}

// ---------------------------------------------------------------------------------------------------------

RangeButton::RangeButton(QDate from, QDate to, Change onChange, QWidget* parent)
    : QPushButton(parent), m_onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("rangeButton"));
    setProperty("variant", QStringLiteral("outlined"));
    setIconSize(QSize(18, 18));
    setRange(from, to);
    refreshIcon();
    connect(this, &QPushButton::clicked, this, [this] { open(); });
}

QString RangeButton::label(QDate from, QDate to) {
    return dayText(from) + QStringLiteral(" \u2013 ") + dayText(to);
}

QDate RangeButton::firstSelectable() { return QDate(2024, 1, 1); }

QDate RangeButton::lastSelectable() { return Clock::now().date().addDays(1); }

void RangeButton::setRange(QDate from, QDate to) {
    m_from = from;
    m_to = to;
    setText(label(from, to));
    setAccessibleName(QStringLiteral("Date range ") + text());
}

bool RangeButton::event(QEvent* event) {
    if (event->type() == ThemeScope::changeEvent() || event->type() == QEvent::PaletteChange)
        refreshIcon();
    return QPushButton::event(event);
}

void RangeButton::refreshIcon() {
    setIcon(Icons::icon(QStringLiteral("calendar_month"), ThemeScope::of(this).colors.primary, 18));
}

QCoro::Task<void> RangeButton::open() {
    if (m_picking)
        co_return;
    m_picking = true;
    auto alive = guard(this);
    const DateRange current{m_from, m_to};
    const std::optional<DateRange> picked = co_await pickDateRange(this, current, firstSelectable(), lastSelectable());
    if (!alive)
        co_return;
    m_picking = false;
    if (!picked)
        co_return;
    setRange(picked->from, picked->to);
    if (m_onChange)
        m_onChange(picked->from, picked->to);
}

}  // namespace tavimo
