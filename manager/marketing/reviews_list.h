#pragma once
// The reviews of the Reviews page as one list view over a model: each review painted as a card (its stars,
// who wrote it and about whom, its state, whether it was reported, its date, title and text, the salon's
// public reply and, for people who may answer, "Reply" or "Edit reply" and "Report to Pendrix Labs").
// A salon with thousands of reviews scrolls as smoothly as one with ten, and a reload after a reply changes
// the rows that changed: the list keeps its place.

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QRect>
#include <QStyledItemDelegate>
#include <utility>

namespace tavimo {

class MotionClock;
class RowButtons;
struct ThemeData;

namespace reviews {

// "Ananya Reddy · with Neha Kapoor", or the name alone.
QString nameLine(const QJsonObject& review);
// The grey label of a review that is not "published" ("under_review" → "Under review"); empty for one
// that is.
QString statusLabel(const QJsonObject& review);
// How many of the five stars are filled (the rating, kept within 0 to 5).
int filledStars(const QJsonObject& review);
// The first button's text: "Edit reply" when the review has a reply, else "Reply".
QString replyLabel(const QJsonObject& review);
bool hasReply(const QJsonObject& review);

}  // namespace reviews

class ReviewsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ReviewRole = Qt::UserRole + 1 };

    explicit ReviewsModel(QObject* parent = nullptr);

    // Takes the reviews as sent. The same reviews in the same order (a reload after a reply or a report)
    // change only the rows whose record changed; any other list replaces the rows.
    void setReviews(QList<QJsonObject> reviews);
    const QJsonObject& review(int row) const { return m_reviews.at(row); }
    // The row of the review with this id; -1 when the list has none.
    int rowOf(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_reviews;
};

// Where the parts of one review's card go, for a card of a given width (painting, sizes and clicks share it).
struct ReviewLayout {
    QRect card;
    QRect stars;  // five stars of starSize, left to right
    QRect name;
    QRect status;    // the grey state pill; empty for a published review
    QRect reported;  // the amber "Reported" pill; empty when not reported
    QRect date;
    QRect title;
    QRect body;
    QRect replyBox;
    QRect replyText;
    QRect replyButton;   // empty without "reviews.respond"
    QRect reportButton;  // empty without "reviews.respond"
    int height = 0;      // the row: the card and the space under it
};

class ReviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ReviewDelegate(const ReviewsModel* model, bool canRespond, QObject* parent = nullptr);

    static constexpr int starSize = 20;
    static constexpr int padding = 16;
    static constexpr int gap = 8;       // between two cards
    static constexpr int lastGap = 24;  // after the last one
    static constexpr int buttonHeight = 36;

    // The card of `review` in a row at `row` (its width is the card's; its top is the card's top).
    ReviewLayout layout(const QJsonObject& review, const QRect& row, bool last) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Heights are kept per width; a change of the reviews drops them.
    void forgetSizes() { m_heights.clear(); }
    // The mouse's and the keyboard's way to the two buttons (null without "reviews.respond").
    void setButtons(RowButtons* buttons);
    RowButtons* buttons() const { return m_buttons; }

signals:
    void replyRequested(const QJsonObject& review);
    void reportRequested(const QJsonObject& review);

private:
    void paintButton(QPainter& painter, const QRect& rect, const QString& icon, const QString& text,
                     const ThemeData& theme, bool hovered, bool ringed) const;

    const ReviewsModel* m_model;
    bool m_canRespond;
    mutable QHash<qint64, std::pair<int, int>> m_heights;  // review id → (width, height)
    RowButtons* m_buttons = nullptr;
};

// The list: cards of variable height, scrolled per pixel. On its first showing the first cards enter one
// after another (fade in and rise from 18 px below, 45 ms apart, at most 12 steps); reloads change rows in
// place without entering again.
class ReviewsList : public QListView {
    Q_OBJECT
public:
    ReviewsList(bool canRespond, QWidget* parent = nullptr);

    ReviewsModel* reviews() const { return m_model; }
    ReviewDelegate* delegate() const { return m_delegate; }
    void setReviews(QList<QJsonObject> reviews);
    // The card of the review with this id in the view's coordinates; empty when it is not in the list.
    QRect cardRect(qint64 id) const;
    ReviewLayout layoutOf(qint64 id) const;

    // 0 before a card's entrance starts, 1 once it has ended (always 1 with reduced motion).
    qreal entrance(int row) const;
    static constexpr int entranceMs = 520;
    static constexpr int entranceStepMs = 45;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ReviewsModel* m_model;
    ReviewDelegate* m_delegate;
    MotionClock* m_clock = nullptr;
    bool m_entered = false;
};

}  // namespace tavimo
