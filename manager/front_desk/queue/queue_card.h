#pragma once
// One card of the live queue: what it says (token, customer, services, the line of details) and where its
// parts and buttons go for a given width. The delegate paints from this and hit-tests the buttons with it,
// so what is drawn and what a click finds always agree.

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

namespace tavimo {

struct ThemeData;

// A button of a card. A menu button shows only its icon; its label is its tooltip and accessible name.
struct QueueAction {
    enum class Kind { Filled, Outlined, Tonal, Menu };
    QString key;    // "start", "pause", "resume", "complete", "more", "helpers"
    QString label;  // "Start", "Pause", … ; for a menu: "More", "Helpers"
    QString icon;
    Kind kind = Kind::Filled;
};

// Which buttons a user gets on a card: a value, so that a worker thread measuring cards follows the same
// rule as the view. Managers ("queue.manage") get every entry's; a staff member ("staff.self") only their
// own entries' (the ones they serve or are expected to).
struct QueueActionRule {
    bool manage = false;
    bool staffSelf = false;
    std::optional<qint64> own;  // the user's employee id

    QList<QueueAction> operator()(const QJsonObject& entry) const;
};

struct QueueCardDetail {
    enum class Kind { Text, Pill };
    Kind kind = Kind::Text;
    QString text;
    QColor colour;  // invalid: the muted text colour
    bool bold = false;
    QString icon;   // pills only
    bool primary = false;  // in the theme's primary colour
};

// The fonts' measures a card's layout takes, and the widths of the texts measured with them. Made once for
// many cards (a worker measuring an answer's cards, a paint of the cards in view), each distinct button
// label and detail is shaped once: shaping them again for every card and width was most of the time an
// answer of 2,000 cards spent on the worker. Holds no widget, so a worker thread may make and use one.
class QueueCardMeasures {
public:
    QueueCardMeasures();
    ~QueueCardMeasures();
    QueueCardMeasures(const QueueCardMeasures&) = delete;
    QueueCardMeasures& operator=(const QueueCardMeasures&) = delete;

    QSize button(const QueueAction& action) const;
    QSize detail(const QueueCardDetail& detail) const;
    int nameHeight() const;
    int smallHeight() const;
    // The width of a text in the details' font (bold or not), as QFontMetrics gives it (rounded).
    int smallWidth(const QString& text, bool bold = false) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

class QueueCard {
public:
    // The card's gap below it, the space inside, the token box's width and the buttons' height.
    static constexpr int gap = 8;
    static constexpr int padding = 12;
    static constexpr int tokenWidth = 84;
    static constexpr int buttonHeight = 34;
    static constexpr int detailGap = 12;
    static constexpr int tokenHeight = 64;
    static constexpr int leastHeight = 2 * padding + tokenHeight + gap;  // no card is shorter

    static bool inService(const QJsonObject& entry);
    // Being served: the serving employee; waiting: the pinned one, else the estimate's.
    static std::optional<qint64> employeeId(const QJsonObject& entry);
    // The expected employee of a waiting entry (pinned, else the estimate's); none without either.
    static std::optional<qint64> expectedId(const QJsonObject& entry);
    // Whole minutes since "startedAt" less "pausedSeconds"; none without a readable start.
    static std::optional<qint64> elapsedMinutes(const QJsonObject& entry, const QDateTime& now);
    static bool overTime(const QJsonObject& entry, const QDateTime& now);
    // The line of details, in order, each only where it applies.
    static QList<QueueCardDetail> details(const QJsonObject& entry, const QString& employeeName,
                                          const QDateTime& now);
    static QString servicesLine(const QJsonObject& entry);

    // Where the parts of a card of `width` go (card-relative, the card's top left at 0, 0).
    struct Layout {
        QRect card;   // without the gap below it
        QRect token;
        QRect name;
        QRect services;
        QList<QRect> detailRects;  // one per detail
        QList<QRect> buttons;      // one per action
        int height = 0;            // with the gap below
    };
    static Layout layout(const QJsonObject& entry, const QList<QueueAction>& actions,
                         const QList<QueueCardDetail>& details, int width);
    static Layout layout(const QJsonObject& entry, const QList<QueueAction>& actions,
                         const QList<QueueCardDetail>& details, int width, const QueueCardMeasures& measures);
    // The height of the card with its gap (what the list's layout asks for each row). Uses only values and
    // fonts, so a worker thread may measure.
    static int height(const QJsonObject& entry, const QList<QueueAction>& actions, const QString& employeeName,
                      const QDateTime& now, int width);
    static QSize buttonSize(const QueueAction& action);
    static QSize detailSize(const QueueCardDetail& detail);
};

}  // namespace tavimo
