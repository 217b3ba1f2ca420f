#pragma once
// The rows of a queue column and the steps that turn one answer's rows into the next one's: removals,
// insertions, moves and changed rows, in the order a model applies them, each naming its rows by their
// index at that moment. Pure values, so a worker thread can work them out from a new answer while the UI
// thread only applies what changed.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace tavimo {

struct QueueRow {
    qint64 id = -1;
    QJsonObject entry;
    std::optional<qint64> employee;  // whose name the card shows

    // The card's height measured at up to two widths (the column with and without its scroll bar, which
    // comes and goes with the number of cards); none until measured.
    std::optional<int> heightAt(int width) const;
    void setHeight(int width, int height);
    void forgetHeights() { m_heights = {}; }

private:
    std::array<std::pair<int, int>, 2> m_heights{};  // {width, height}; width 0: empty
};

struct QueueStep {
    enum class Kind { Remove, Insert, Move, Change };
    Kind kind = Kind::Change;
    int row = 0;           // the first row removed, inserted or changed; the row moved
    int count = 0;         // Remove: how many
    int to = 0;            // Move: the row's index once moved
    QList<QueueRow> rows;  // Insert: the new rows; Change: the new content of rows row, row + 1, …
};

class QueueDiff {
public:
    // The rows of a list of entries, in order; an id that comes again later is left out (a card is found by
    // its id).
    static QList<QueueRow> rows(const QList<QJsonObject>& entries);

    // The steps from `before` to `after` (ids unique in each): rows whose id went are removed first, then
    // new rows are inserted and moved rows placed (the fewest moves: rows that kept their order stay put),
    // then rows whose entry changed, or whose employee's name did, are changed. Nothing at all when both
    // hold the same.
    static QList<QueueStep> steps(const QList<QueueRow>& before, const QHash<qint64, QString>& namesBefore,
                                  const QList<QueueRow>& after, const QHash<qint64, QString>& namesAfter);

    // Applies `steps` to a list of rows as a model does (what the tests compare with a fresh build).
    static void apply(QList<QueueRow>& rows, const QList<QueueStep>& steps);
};

}  // namespace tavimo
