/*
 * Turns one queue entry's JSON into the words of its card and then into rectangles for a given
 * width. The entry's state decides both: one in service shows its progress and has its buttons
 * below, any other shows an estimate and has its buttons beside the text. details() builds the
 * pieces in display order, layout() measures and wraps them, and height() runs the two together.
 * Rectangles match details and actions by index, so a caller must paint and hit-test with the same
 * lists it gave to layout(). The only state kept between calls is the cached text sizes in
 * QueueCardMeasures.
 */
#include "manager/front_desk/queue/queue_card.h"

#include "api/json_fields.h"

#include "format/format.h"
#include "theme/tavimo_theme.h"
#include "theme/tokens.h"
#include "widgets/status_pill.h"

#include <QFontMetrics>
#include <QHash>
#include <QJsonValue>

namespace tavimo {

namespace {

// Leaves `primary` false; details() sets it afterwards on the start time, the one piece that uses
// it.
QueueCardDetail text(const QString& words, QColor colour = {}, bool bold = false) {
    return {QueueCardDetail::Kind::Text, words, colour, bold, {}};
}

}  // namespace

bool QueueCard::inService(const QJsonObject& entry) {
    return entry.value(QLatin1String("state")).toString() == QLatin1String("in_service");
}

std::optional<qint64> QueueCard::expectedId(const QJsonObject& entry) {
    if (auto pinned = json::id(entry.value(QLatin1String("pinnedEmployeeId"))))
        return pinned;
    // Without an estimate object, toObject() gives an empty one, so the lookup goes on with an
    // undefined value instead of failing.
    return json::id(entry.value(QLatin1String("estimate")).toObject().value(QLatin1String("employeeId")));
}

std::optional<qint64> QueueCard::employeeId(const QJsonObject& entry) {
    // An entry in service does not fall back to the pinned or estimated employee, even if the
    // serving id can't be read.
    if (inService(entry))
        return json::id(entry.value(QLatin1String("servingEmployeeId")));
    return expectedId(entry);
}

std::optional<qint64> QueueCard::elapsedMinutes(const QJsonObject& entry, const QDateTime& now) {
    const std::optional<QDateTime> started = Fmt::parse(entry.value(QLatin1String("startedAt")));
    if (!started)
        return std::nullopt;
    // Pauses come off in seconds, before the division, so part minutes are not lost twice: 1500 s
    // since the start less 400 s paused is 1100 s, shown as 18 minutes. The division cuts towards
    // zero, so a start up to 59 s ahead of `now` still gives 0.
    const qint64 seconds =
        started->secsTo(now) - json::integer(entry.value(QLatin1String("pausedSeconds"))).value_or(0);
    return seconds / 60;
}

bool QueueCard::overTime(const QJsonObject& entry, const QDateTime& now) {
    const std::optional<qint64> elapsed = elapsedMinutes(entry, now);
    // Compares whole minutes strictly: with a duration of 30, 30 min 59 s still counts as 30 and
    // is not over; 31 is. A missing duration counts as 0, so such an entry is over from its first
    // full minute.
    return elapsed && *elapsed > json::integer(entry.value(QLatin1String("durationMinutes"))).value_or(0);
}

QString QueueCard::servicesLine(const QJsonObject& entry) {
    return json::text(entry.value(QLatin1String("services"))) + QStringLiteral(" \u00b7 ") +
           QString::number(json::integer(entry.value(QLatin1String("durationMinutes"))).value_or(0)) +
           QStringLiteral(" min");
}

// The order of the pieces is the order in which layout() fills its rows, so moving one here moves
// it on the card and may change the card's height.
QList<QueueCardDetail> QueueCard::details(const QJsonObject& entry, const QString& employeeName,
                                          const QDateTime& now) {
    QList<QueueCardDetail> out;
    const bool serving = inService(entry);
    out << text((serving ? QStringLiteral("With ") : QStringLiteral("Expected: ")) + employeeName);
    if (serving) {
        // Without a readable start the progress is left out altogether, rather than shown as 0.
        if (const std::optional<qint64> elapsed = elapsedMinutes(entry, now)) {
            // Uses the same `now` as the text, so the colour can't disagree with the minutes
            // shown.
            const bool over = overTime(entry, now);
            out << text(QString::number(*elapsed) + QStringLiteral(" of ") +
                            QString::number(
                                json::integer(entry.value(QLatin1String("durationMinutes"))).value_or(0)) +
                            QStringLiteral(" min"),
                        over ? QColor::fromRgba(tokens::error) : QColor(), over);
        }
        if (entry.value(QLatin1String("paused")).toBool()) {
            const QString reason = json::text(entry.value(QLatin1String("pauseReason")));
            out << QueueCardDetail{QueueCardDetail::Kind::Pill,
                                   reason.isEmpty() ? QStringLiteral("Paused") : QStringLiteral("Paused: ") + reason,
                                   QColor::fromRgba(tokens::warning), false, QStringLiteral("pause")};
        }
        const QString assistants = json::text(entry.value(QLatin1String("assistants")));
        if (!assistants.isEmpty())
            out << text(QStringLiteral("+ ") + assistants);
    } else {
        const QJsonValue estimateValue = entry.value(QLatin1String("estimate"));
        // No estimate object means no line at all. An object without a readable start means that
        // no time could be given, and the reason is shown in the error colour instead.
        if (estimateValue.isObject()) {
            const QJsonObject estimate = estimateValue.toObject();
            const QJsonValue startAt = estimate.value(QLatin1String("startAt"));
            if (Fmt::parse(startAt)) {
                out << text(QStringLiteral("Starts ") + Fmt::time(startAt) + QStringLiteral(" \u00b7 ") +
                                Fmt::wait(json::integer(estimate.value(QLatin1String("waitMinutes"))),
                                          json::integer(estimate.value(QLatin1String("rangeLowMinutes"))),
                                          json::integer(estimate.value(QLatin1String("rangeHighMinutes")))),
                            QColor(QColor::Invalid), false);
                // The colour stays invalid here; this flag asks for the theme's primary colour in
                // place of the muted one.
                out.last().primary = true;
            } else {
                const QString reason = json::text(estimate.value(QLatin1String("reason")));
                out << text(Fmt::label(reason.isEmpty() ? QStringLiteral("no estimate") : reason),
                            QColor::fromRgba(tokens::error));
            }
        }
    }
    // From here on the pieces apply to waiting and serving entries alike.
    const QJsonValue scheduled = entry.value(QLatin1String("scheduledAt"));
    if (scheduled.isString() && !scheduled.toString().isEmpty())
        out << text(QStringLiteral("Appointment ") + Fmt::time(scheduled));
    if (entry.value(QLatin1String("paymentStatus")).toString() == QLatin1String("paid"))
        out << QueueCardDetail{QueueCardDetail::Kind::Pill, Fmt::label(QStringLiteral("paid")),
                               QColor::fromRgba(tokens::good), false, {}};
    return out;
}

// Builds the details and a fresh set of measures on each call. Code that goes through many cards
// should call layout() with shared measures instead, so that the text sizes are reused.
int QueueCard::height(const QJsonObject& entry, const QList<QueueAction>& actions, const QString& employeeName,
                      const QDateTime& now, int width) {
    return layout(entry, actions, details(entry, employeeName, now), width).height;
}

struct QueueCardMeasures::Data {
    QFontMetrics name{ThemeData::font(TextRole::TitleSmall)};
    QFontMetrics small{ThemeData::font(TextRole::BodySmall)};
    QFontMetrics bold{[] {
        QFont f = ThemeData::font(TextRole::BodySmall);
        f.setBold(true);
        return f;
    }()};
    QFontMetrics button{ThemeData::font(TextRole::LabelLarge)};
    // Members are initialised in the order they are declared, so the heights must stay below the
    // metrics they read.
    int nameHeight = name.height();
    int smallHeight = small.height();
    // Detail lines are at least 22 high: a font height of 16 gives 22, one of 25 stays 25.
    int smallLine = qMax(small.height(), 22);
    int boldLine = qMax(bold.height(), 22);
    // Widths by text: button labels, plain details (bold ones apart), pills (with their icon apart).
    QHash<QString, int> buttons, smalls, bolds;
    QHash<QString, QSize> pills, iconPills;

    // The key is the text alone, so each font needs its own hash; sharing one would return widths
    // measured in another font. The width is returned by value, so a later clear() can't leave a
    // caller with a dangling reference.
    static int widthOf(QHash<QString, int>& known, const QFontMetrics& metrics, const QString& text) {
        auto it = known.constFind(text);
        if (it == known.constEnd()) {
            if (known.size() >= 4096)  // a day's texts, not every estimate since the morning
                known.clear();
            it = known.insert(text, metrics.horizontalAdvance(text));
        }
        return *it;
    }
};

QueueCardMeasures::QueueCardMeasures() : d(std::make_unique<Data>()) {}
// Defined here because unique_ptr needs the complete Data to delete it, and the header only
// declares that type.
QueueCardMeasures::~QueueCardMeasures() = default;

// Although const, this and the other measuring methods may add to the hashes behind `d`, without a
// lock. One object must therefore not be used by two threads at once; give each thread its own.
QSize QueueCardMeasures::button(const QueueAction& action) const {
    if (action.kind == QueueAction::Kind::Menu)
        return {QueueCard::buttonHeight, QueueCard::buttonHeight};
    // A label 40 wide gives a button of 72, or 96 with an icon. A menu button has returned above
    // as a 34 by 34 square, its label not measured.
    return {Data::widthOf(d->buttons, d->button, action.label) + 32 + (action.icon.isEmpty() ? 0 : 24),
            QueueCard::buttonHeight};
}

QSize QueueCardMeasures::detail(const QueueCardDetail& detail) const {
    if (detail.kind == QueueCardDetail::Kind::Pill) {
        const bool icon = !detail.icon.isEmpty();
        // The same words take a different size with an icon, so the two sorts of pill can't share
        // a hash.
        QHash<QString, QSize>& known = icon ? d->iconPills : d->pills;
        auto it = known.constFind(detail.text);
        if (it == known.constEnd()) {
            if (known.size() >= 4096)
                known.clear();
            it = known.insert(detail.text, StatusPill::sizeFor(detail.text, icon));
        }
        return *it;
    }
    // The spare pixel leaves room for a fraction lost when the text's width was rounded.
    if (detail.bold)
        return {Data::widthOf(d->bolds, d->bold, detail.text) + 1, d->boldLine};
    return {Data::widthOf(d->smalls, d->small, detail.text) + 1, d->smallLine};
}

int QueueCardMeasures::nameHeight() const {
    return d->nameHeight;
}

// Gives the bare text width, without the spare pixel that detail() adds, from the same cache.
int QueueCardMeasures::smallWidth(const QString& text, bool bold) const {
    return bold ? Data::widthOf(d->bolds, d->bold, text) : Data::widthOf(d->smalls, d->small, text);
}
int QueueCardMeasures::smallHeight() const {
    return d->smallHeight;
}

// Makes all the font metrics for a single answer; in a loop, keep one QueueCardMeasures and ask
// that.
QSize QueueCard::buttonSize(const QueueAction& action) {
    return QueueCardMeasures().button(action);
}

QSize QueueCard::detailSize(const QueueCardDetail& detail) {
    return QueueCardMeasures().detail(detail);
}

QueueCard::Layout QueueCard::layout(const QJsonObject& entry, const QList<QueueAction>& actions,
                                    const QList<QueueCardDetail>& details, int width) {
    return layout(entry, actions, details, width, QueueCardMeasures());
}

QueueCard::Layout QueueCard::layout(const QJsonObject& entry, const QList<QueueAction>& actions,
                                    const QList<QueueCardDetail>& details, int width,
                                    const QueueCardMeasures& measures) {
    Layout out;
    const bool serving = inService(entry);
    const int inner = width - 2 * padding;
    const int nameHeight = measures.nameHeight();
    const int smallHeight = measures.smallHeight();

    // Waiting: the buttons follow the main column in the same row.
    int buttonsWidth = 0;
    // Each button brings 8 of space with it. Buttons of 90 and 34 take 98 + 42 = 140, and the
    // extra 8 becomes the space between the text and the first button.
    if (!serving) {
        for (const QueueAction& action : actions)
            buttonsWidth += measures.button(action).width() + 8;
    }
    const int mainLeft = padding + tokenWidth + 12;
    // At width 600 with 140 of buttons, the column starts at 12 + 84 + 12 = 108 and is 600 - 12 -
    // 108 - 140 = 340 wide. The floor of 40 keeps the width positive on a very narrow card.
    const int mainWidth = qMax(40, width - padding - mainLeft - buttonsWidth);

    int y = padding;
    out.name = QRect(mainLeft, y, mainWidth, nameHeight);
    y += nameHeight + 2;
    out.services = QRect(mainLeft, y, mainWidth, smallHeight);
    y += smallHeight + 4;
    int x = mainLeft;
    int rowHeight = 0;
    for (const QueueCardDetail& detail : details) {
        QSize size = measures.detail(detail);
        size.setWidth(qMin(size.width(), mainWidth));
        // The first detail of a row doesn't wrap, which avoids an empty row. With a column from
        // 108 to 448, details of 150 and 120 end at 390; the next starts at 402, and if 100 wide
        // would reach 502, so it moves to a new row.
        if (x > mainLeft && x + size.width() > mainLeft + mainWidth) {
            y += rowHeight + 4;
            x = mainLeft;
            rowHeight = 0;
        }
        out.detailRects << QRect(QPoint(x, y), size);
        x += size.width() + detailGap;
        rowHeight = qMax(rowHeight, size.height());
    }
    y += rowHeight;
    // The token box sets the least height: bottom 76, card 88, and 96 with the gap, which is
    // leastHeight.
    int rowBottom = qMax(y, padding + tokenHeight);
    out.token = QRect(padding, padding, tokenWidth, qMax(tokenHeight, rowBottom - padding));

    if (serving) {
        // Under the row, at the end, wrapping.
        QList<QList<int>> lines{{}};
        QList<int> lineWidths{0};
        for (int i = 0; i < actions.size(); ++i) {
            const int w = measures.button(actions[i]).width();
            // A button wider than the card's inside still gets a line, since an empty line takes
            // anything. With 300 inside, buttons of 120 and 110 make 238; adding 8 + 100 would be
            // 346, so the third starts a new line.
            if (!lines.last().isEmpty() && lineWidths.last() + 8 + w > inner) {
                lines << QList<int>();
                lineWidths << 0;
            }
            // The line's width must be updated before the index is appended, as an empty line is
            // what tells that no space is due.
            lineWidths.last() += (lines.last().isEmpty() ? 0 : 8) + w;
            lines.last() << i;
        }
        // Filled with empty rectangles first, so that the loop below can assign by action index.
        for (int i = 0; i < actions.size(); ++i)
            out.buttons << QRect();
        if (!actions.isEmpty()) {
            int top = rowBottom + 8;
            for (int l = 0; l < lines.size(); ++l) {
                int left = width - padding - lineWidths[l];
                for (int i : lines[l]) {
                    const QSize s = measures.button(actions[i]);
                    out.buttons[i] = QRect(QPoint(left, top), s);
                    left += s.width() + 8;
                }
                top += buttonHeight + 8;
            }
            // Takes back the space added after the last line: from 76, one line runs from 84 to
            // 118.
            rowBottom = top - 8;
        }
    } else {
        // The 8 cancels the space counted after the last button, so the row ends exactly at the
        // right padding.
        int left = width - padding - buttonsWidth + 8;
        // Centred on the row: with its bottom at 76, the buttons start at 12 + (64 - 34) / 2 = 27.
        const int top = padding + (rowBottom - padding - buttonHeight) / 2;
        for (const QueueAction& action : actions) {
            const QSize s = measures.button(action);
            out.buttons << QRect(QPoint(left, top), s);
            left += s.width() + 8;
        }
    }
    out.card = QRect(0, 0, width, rowBottom + padding);
    out.height = out.card.height() + gap;
    return out;
}

}  // namespace tavimo
