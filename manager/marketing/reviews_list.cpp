/*
 * Shows the reviews as painted rows of one list view, without widgets for each card. The model
 * holds the records, and ReviewDelegate::layout() works out where every part of a card goes;
 * measuring, painting and the button areas all use that one result, so they agree. A press travels
 * from the view through editorEvent() to the RowButtons, and comes out as a reply or report signal
 * with the review. Heights are cached by width and dropped when the width or the data changes. A
 * clock started when the list is first shown drives the staggered entrance, which affects painting
 * alone.
 */
#include "manager/marketing/reviews_list.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/row_buttons.h"
#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/motion_clock.h"
#include "widgets/paint_util.h"
#include "widgets/status_pill.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

namespace tavimo {

namespace {

const QString kReport = QStringLiteral("Report to Pendrix Labs");
constexpr int kRise = 18;  // how far below its place a card starts its entrance

bool present(const QJsonValue& value) {
    return !value.isNull() && !value.isUndefined();
}

QFont fontOf(TextRole role) {
    return ThemeData::font(role);
}

// The height the text takes when wrapped to the width. The rectangle is about a million pixels
// high, so height doesn't limit the measurement. Without any width there is nothing to wrap into,
// and the answer is 0. The font role must be the one paint() uses for the same text, or lines
// would be cut off.
int wrappedHeight(const QString& text, TextRole role, int width) {
    if (width <= 0)
        return 0;
    return QFontMetrics(fontOf(role))
        .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text)
        .height();
}

int buttonWidth(const QString& text) {
    // Left margin 12, icon 18, gap 8, the text, right margin 12: a text 60 wide gives a button of
    // 110. paintButton() draws with the same offsets, so the two must change together.
    return 12 + 18 + 8 + QFontMetrics(fontOf(TextRole::LabelLarge)).horizontalAdvance(text) + 12;
}

qint64 idOf(const QJsonObject& review) {
    // Reviews without a readable id share the value 0; setReviews() of the list takes 0 to mean
    // that there is no review to hold on to.
    return json::id(review.value(QLatin1String("id"))).value_or(0);
}

}  // namespace

namespace reviews {

QString nameLine(const QJsonObject& review) {
    QString line = json::text(review.value(QLatin1String("customerName")));
    const QJsonValue employee = review.value(QLatin1String("employeeName"));
    if (present(employee))
        line += QStringLiteral(" \u00B7 with ") + json::text(employee);
    return line;
}

QString statusLabel(const QJsonObject& review) {
    const QString status = json::text(review.value(QLatin1String("status")));
    return status == QLatin1String("published") ? QString() : Fmt::label(status);
}

int filledStars(const QJsonObject& review) {
    // Limited as a 64-bit number before the cast, so a value beyond int can't wrap into the range:
    // 9 gives 5, and a missing rating gives 0.
    return int(qBound(qint64(0), json::id(review.value(QLatin1String("rating"))).value_or(0), qint64(5)));
}

bool hasReply(const QJsonObject& review) {
    return present(review.value(QLatin1String("reply")));
}

// layout() measures the button with this text and paint() draws it, so both take it from here and
// the width fits either wording.
QString replyLabel(const QJsonObject& review) {
    return hasReply(review) ? QStringLiteral("Edit reply") : QStringLiteral("Reply");
}

}  // namespace reviews

// ---- model ----

ReviewsModel::ReviewsModel(QObject* parent) : QAbstractListModel(parent) {}

// Compares the ids row by row. With the same reviews in the same order only changed rows are
// announced, so the view keeps its scroll position; otherwise the model is reset. Ids 7, 9
// followed by 7, 9 with a new reply on 9 announce row 1, while 9, 7 or 7, 9, 12 reset.
void ReviewsModel::setReviews(QList<QJsonObject> reviews) {
    bool sameRows = reviews.size() == m_reviews.size();
    for (int i = 0; sameRows && i < int(reviews.size()); ++i)
        sameRows = idOf(reviews.at(i)) == idOf(m_reviews.at(i));
    if (!sameRows) {
        // The list may be replaced only between the begin and end calls, since views drop what
        // they hold about the old rows on these signals.
        beginResetModel();
        m_reviews = std::move(reviews);
        endResetModel();
        return;
    }
    for (int i = 0; i < int(reviews.size()); ++i) {
        if (reviews.at(i) == m_reviews.at(i))
            continue;
        // Stored before the signal goes out, because receivers read the new record while handling
        // it.
        m_reviews[i] = reviews.at(i);
        emit dataChanged(index(i), index(i));
    }
}

int ReviewsModel::rowOf(qint64 id) const {
    for (int i = 0; i < int(m_reviews.size()); ++i)
        if (idOf(m_reviews.at(i)) == id)
            return i;
    // The list's setReviews() and layoutOf() take -1 to mean that the review is no longer there.
    return -1;
}

int ReviewsModel::rowCount(const QModelIndex& parent) const {
    // A row has no children. Qt expects 0 for a valid parent in a flat list.
    return parent.isValid() ? 0 : int(m_reviews.size());
}

QVariant ReviewsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_reviews.size()))
        return {};
    const QJsonObject& review = m_reviews.at(index.row());
    switch (role) {
    case ReviewRole:
        return review;
    // What a screen reader says of the card.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return reviews::nameLine(review) + QStringLiteral(", ") +
               QString::number(reviews::filledStars(review)) + QStringLiteral(" of 5 stars");
    default:
        return {};
    }
}

// ---- delegate ----

ReviewDelegate::ReviewDelegate(const ReviewsModel* model, bool canRespond, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_canRespond(canRespond) {}

// Works downwards with y as the top of the next part. Parts the review lacks keep their null
// rectangle, and paint() tests for that to skip them. The row's own height is not used, so
// sizeHint() can pass a row of height 0 to learn how high the card will be.
ReviewLayout ReviewDelegate::layout(const QJsonObject& review, const QRect& row, bool last) const {
    ReviewLayout l;
    const int left = row.left() + padding;
    // A row narrower than its two paddings gives a width of 0 instead of a negative one, which the
    // text measuring below depends on.
    const int width = std::max(0, row.width() - 2 * padding);
    const int right = left + width;
    int y = row.top() + padding;

    // The top line: stars, the name line, the labels and the date, on one centre line.
    const QString status = reviews::statusLabel(review);
    const bool reported = json::id(review.value(QLatin1String("reports"))).value_or(0) > 0;
    const QSize statusSize = status.isEmpty() ? QSize() : StatusPill::sizeFor(status, false);
    const QSize reportedSize = reported ? StatusPill::sizeFor(QStringLiteral("Reported"), false) : QSize();
    const QFontMetrics nameMetrics(fontOf(TextRole::LabelLarge));
    const QFontMetrics dateMetrics(fontOf(TextRole::BodySmall));
    // The line is as high as its tallest member, and lower ones are moved down by half the
    // difference: in a line of 24, something 20 high starts 2 lower.
    const int line = std::max(
        {starSize, nameMetrics.height(), dateMetrics.height(), statusSize.height(), reportedSize.height()});
    l.stars = QRect(left, y + (line - starSize) / 2, 5 * starSize, starSize);
    const QString date = Fmt::date(review.value(QLatin1String("createdAt")));
    const int dateWidth = dateMetrics.horizontalAdvance(date);
    l.date = QRect(right - dateWidth, y, dateWidth, line);
    // From here the line is filled from the right: end is where the next item to the left has to
    // stop. The date comes first, then the labels, and the name gets what remains.
    int end = l.date.left() - 8;
    if (reported) {
        l.reported =
            QRect(QPoint(end - reportedSize.width(), y + (line - reportedSize.height()) / 2), reportedSize);
        end = l.reported.left() - 6;
    }
    if (!status.isEmpty()) {
        l.status = QRect(QPoint(end - statusSize.width(), y + (line - statusSize.height()) / 2), statusSize);
        end = l.status.left() - 8;
    }
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge before
    // the gap of 8. The report button below is placed the same way.
    const int nameLeft = l.stars.right() + 1 + 8;
    // On a narrow card the labels can use up the room; the width then stops at 0, and the name is
    // elided to nothing rather than drawn over them.
    l.name = QRect(nameLeft, y, std::max(0, end - nameLeft), line);
    y += line;

    if (const QJsonValue title = review.value(QLatin1String("title")); present(title)) {
        y += 6;
        l.title = QRect(left, y, width, wrappedHeight(json::text(title), TextRole::TitleSmall, width));
        y += l.title.height();
    }
    if (const QJsonValue body = review.value(QLatin1String("body")); present(body)) {
        y += 2;
        l.body = QRect(left, y, width, wrappedHeight(json::text(body), TextRole::BodyMedium, width));
        y += l.body.height();
    }
    if (reviews::hasReply(review)) {
        y += 8;
        const QString text =
            QStringLiteral("Your reply: ") + json::text(review.value(QLatin1String("reply")));
        // The box has 12 of padding on each side, so the text wraps in 24 less than the card's
        // inner width and the box is 24 higher than the text. Text of height 40 makes a box of 64.
        const int textHeight = wrappedHeight(text, TextRole::BodyMedium, width - 24);
        l.replyBox = QRect(left, y, width, textHeight + 24);
        l.replyText = l.replyBox.adjusted(12, 12, -12, -12);
        y += l.replyBox.height();
    }
    if (m_canRespond) {
        y += 4;
        // With no right to respond these two rectangles stay null, and the card ends after its
        // last text.
        l.replyButton = QRect(left, y, buttonWidth(reviews::replyLabel(review)), buttonHeight);
        l.reportButton = QRect(l.replyButton.right() + 1 + 4, y, buttonWidth(kReport), buttonHeight);
        y += buttonHeight;
    }
    y += padding;
    l.card = QRect(row.left(), row.top(), row.width(), y - row.top());
    // The space below the card belongs to the row but not to the card. The last row has its own
    // value, so a row's height depends on its position as well as on its review.
    l.height = l.card.height() + (last ? lastGap : gap);
    return l;
}

QSize ReviewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QJsonObject& review = m_model->review(index.row());
    // A card spans the list's width (rows of a list of one column do).
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The viewport's width excludes a visible scroll bar. Without a view the option's width is
    // used, but at least 320, so that the text isn't measured in a column of no width.
    const int width = view ? view->viewport()->width() : std::max(option.rect.width(), 320);
    const bool last = index.row() == m_model->rowCount() - 1;
    // The last row has another gap, so the same review needs two cache entries. Id 5 uses key 5 in
    // the middle and -6 at the end; the extra 1 keeps id 0 apart too, as 0 and -1.
    const qint64 key = last ? -idOf(review) - 1 : idOf(review);
    // A cached height counts only for the width it was measured at. One from another width is
    // measured again and replaced by the insert below.
    if (const auto it = m_heights.constFind(key); it != m_heights.cend() && it->first == width)
        return QSize(width, it->second);
    const int height = layout(review, QRect(0, 0, width, 0), last).height;
    m_heights.insert(key, {width, height});
    return QSize(width, height);
}

void ReviewDelegate::setButtons(RowButtons* buttons) {
    m_buttons = buttons;
    // The numbers are positions in the rectangle list that ReviewsList's constructor gives to the
    // RowButtons: 0 is reply, 1 is report. paint() uses the same numbers for hover and focus ring.
    connect(m_buttons, &RowButtons::pressed, this, [this](const QModelIndex& index, int button) {
        // A copy, so the signal's argument stays intact if a receiver puts new reviews into the
        // model while handling it.
        const QJsonObject review = m_model->review(index.row());
        if (button == 0)
            emit replyRequested(review);
        else if (button == 1)
            emit reportRequested(review);
    });
}

void ReviewDelegate::paintButton(QPainter& painter, const QRect& rect, const QString& icon,
                                 const QString& text, const ThemeData& theme, bool hovered, bool ringed) const {
    // The hover fill goes down first so that icon and text are drawn over it. Half the height as
    // radius makes the ends round.
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens::withOpacity(theme.colors.primary, 0.08));
        painter.drawRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    }
    Icons::paint(painter, QRectF(rect.left() + 12, rect.center().y() - 8.5, 18, 18), icon,
                 theme.colors.primary);
    painter.setFont(fontOf(TextRole::LabelLarge));
    painter.setPen(theme.colors.primary);
    painter.drawText(rect.adjusted(12 + 18 + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (ringed)
        RowButtons::paintRing(painter, QRectF(rect), theme.colors.primary, rect.height() / 2.0 + 2);
}

void ReviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QJsonObject& review = m_model->review(index.row());
    const ThemeData& theme = ThemeScope::of(option.widget);
    const bool last = index.row() == m_model->rowCount() - 1;
    // Worked out again from the row's current rectangle, with the same rule for the last row as in
    // sizeHint(); a different answer there would make the card and the row's height disagree.
    const ReviewLayout l = layout(review, option.rect, last);
    // The painter is shared by the rows, so the opacity and shift of the entrance must be undone
    // by the restore() at the end or they would pile up on later rows.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The entrance belongs to ReviewsList; in another view the card is painted in its place at
    // once. Halfway, at 0.5, a card is half opaque and 9 pixels low. Only the drawing moves: the
    // button areas keep their final place.
    if (const auto* list = qobject_cast<const ReviewsList*>(option.widget)) {
        const qreal t = list->entrance(index.row());
        if (t < 1) {
            painter->setOpacity(t);
            painter->translate(0, kRise * (1 - t));
        }
    }

    // The card: the surface with its thin outline, as every card of the pages.
    painter->setPen(QPen(theme.colors.outline, 1));
    painter->setBrush(theme.colors.surface);
    // A line one pixel wide is centred on its path. Moving the path in by half a pixel puts the
    // outline on whole pixels and keeps it inside the card.
    painter->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), theme.radii.card,
                             theme.radii.card);

    const int filled = reviews::filledStars(review);
    for (int n = 1; n <= 5; ++n)
        Icons::paint(*painter, QRectF(l.stars.left() + (n - 1) * starSize, l.stars.top(), starSize, starSize),
                     QStringLiteral("star"), QColor::fromRgba(tokens::orange), n <= filled);
    painter->setFont(fontOf(TextRole::LabelLarge));
    painter->setPen(theme.colors.onSurface);
    painter->drawText(
        l.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(painter->font()).elidedText(reviews::nameLine(review), Qt::ElideRight, l.name.width()));
    if (!l.status.isNull())
        StatusPill::paint(*painter, l.status.topLeft(), reviews::statusLabel(review),
                          QColor::fromRgba(tokens::neutral));
    if (!l.reported.isNull())
        StatusPill::paint(*painter, l.reported.topLeft(), QStringLiteral("Reported"),
                          QColor::fromRgba(tokens::warning));
    painter->setFont(fontOf(TextRole::BodySmall));
    painter->setPen(theme.colors.onSurfaceVariant);
    painter->drawText(l.date, Qt::AlignRight | Qt::AlignVCenter,
                      Fmt::date(review.value(QLatin1String("createdAt"))));

    // This colour serves both title and text. The reply box sets its own pen, so it has to come
    // after them.
    painter->setPen(theme.colors.onSurface);
    if (!l.title.isNull()) {
        painter->setFont(fontOf(TextRole::TitleSmall));
        painter->drawText(l.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          json::text(review.value(QLatin1String("title"))));
    }
    if (!l.body.isNull()) {
        painter->setFont(fontOf(TextRole::BodyMedium));
        painter->drawText(l.body, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          json::text(review.value(QLatin1String("body"))));
    }
    // Fill first, then the text in the colour that goes with it. The text is the same string
    // layout() measured, prefix included, so its wrapped lines fit the box.
    if (!l.replyBox.isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.colors.primaryContainer);
        painter->drawRoundedRect(QRectF(l.replyBox), 12, 12);
        painter->setFont(fontOf(TextRole::BodyMedium));
        painter->setPen(theme.colors.onPrimaryContainer);
        painter->drawText(l.replyText, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          QStringLiteral("Your reply: ") + json::text(review.value(QLatin1String("reply"))));
    }
    if (!l.replyButton.isNull()) {
        // -1 stands for no button, so without RowButtons neither button is drawn as hovered or
        // ringed.
        const int hovered = m_buttons ? m_buttons->hovered(index) : -1;
        const int ringed = m_buttons ? m_buttons->ringed(index) : -1;
        paintButton(*painter, l.replyButton, QStringLiteral("reply"), reviews::replyLabel(review), theme,
                    hovered == 0, ringed == 0);
        paintButton(*painter, l.reportButton, QStringLiteral("flag"), kReport, theme, hovered == 1, ringed == 1);
    }
    // The ring for the whole row is drawn last, over the card's content, and 3 pixels inside its
    // edge so that the row's bounds don't clip it.
    if (m_buttons && m_buttons->rowRinged(index))
        RowButtons::paintRing(*painter, QRectF(l.card).adjusted(3, 3, -3, -3), theme.colors.primary,
                              theme.radii.card);
    painter->restore();
}

bool ReviewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    // The buttons see the event first, and one they use goes no further; otherwise the normal item
    // handling would act on it as well.
    if (m_buttons && m_buttons->editorEvent(event, option, index))
        return true;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- list ----

ReviewsList::ReviewsList(bool canRespond, QWidget* parent)
    : QListView(parent), m_model(new ReviewsModel(this)),
      m_delegate(new ReviewDelegate(m_model, canRespond, this)) {
    setObjectName(QStringLiteral("reviewList"));
    setAccessibleName(QStringLiteral("Reviews"));
    setFrameShape(QFrame::NoFrame);
    // Together with the viewport's unfilled background this lets the page show through in the gaps
    // between the cards.
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // The buttons are what the keyboard can reach in this list, so without them it stays out of
    // the tab order.
    setFocusPolicy(canRespond ? Qt::StrongFocus : Qt::NoFocus);
    // Cards can be higher than the view, and scrolling by whole rows would jump over their text.
    // setReviews() also relies on scroll values being pixels when it restores the position.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows are laid out again when the view is resized, which is needed because heights follow
    // from the width and differ from card to card.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // Without tracking, mouse moves arrive only while a button is held down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // The function gives the button areas for a row from the same layout as the painting, in the
    // order reply, report. Readers without the right to respond get no RowButtons, and the
    // delegate copes with none.
    if (canRespond)
        m_delegate->setButtons(new RowButtons(this, [this](const QModelIndex& index, const QRect& row) {
            const ReviewLayout l =
                m_delegate->layout(m_model->review(index.row()), row, index.row() == m_model->rowCount() - 1);
            return QList<QRect>{l.replyButton, l.reportButton};
        }));
    // A reload with other reviews measures the rows afresh; one that changed a reply measures that row.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, m_delegate, &ReviewDelegate::forgetSizes);
    connect(m_model, &QAbstractItemModel::dataChanged, m_delegate, [this] { m_delegate->forgetSizes(); });

    // With reduced motion the entrance counts as done from the start and no clock is made, which
    // is why the other methods test for a missing clock.
    m_entered = ReduceMotion::enabled();
    if (!m_entered) {
        // The 12 delayed steps plus one entrance. entrance() turns the clock's value back into
        // milliseconds with the same sum, so both must stay equal.
        const int total = 12 * entranceStepMs + entranceMs;
        m_clock = new MotionClock(this, total, false, this);
        connect(m_clock, &MotionClock::ticked, viewport(), [this] { viewport()->update(); });
        connect(m_clock, &MotionClock::finished, this, [this] {
            m_entered = true;
            viewport()->update();
        });
    }
}

void ReviewsList::setReviews(QList<QJsonObject> reviews) {
    // Another list (a review added or removed) keeps the place of the review at the top of the view.
    const QModelIndex top = indexAt(QPoint(4, 4));
    const qint64 anchor = top.isValid() ? idOf(m_model->review(top.row())) : 0;
    const int offset = top.isValid() ? visualRect(top).top() : 0;
    const int before = int(m_model->rowCount());
    m_model->setReviews(std::move(reviews));
    // The position is restored when the number of rows has changed. If the noted review itself was
    // removed, its row is -1 and the view is left alone.
    if (before != m_model->rowCount() && anchor != 0) {
        const int row = m_model->rowOf(anchor);
        if (row >= 0) {
            // The layout is done now rather than later, so that the scroll range and the row's
            // position belong to the new list.
            doItemsLayout();
            scrollTo(m_model->index(row), QAbstractItemView::PositionAtTop);
            // The offset is zero or negative when the row began above the edge. With -30 the row
            // is first put at the top and the view then scrolled 30 further, so the same part of
            // the card is visible again.
            verticalScrollBar()->setValue(verticalScrollBar()->value() - offset);
        }
    }
}

QRect ReviewsList::cardRect(qint64 id) const {
    return layoutOf(id).card;
}

ReviewLayout ReviewsList::layoutOf(qint64 id) const {
    const int row = m_model->rowOf(id);
    if (row < 0)
        return {};
    // In viewport coordinates, so the result moves with scrolling. For an unknown id the function
    // has already returned a layout of null rectangles.
    const QRect rect = visualRect(m_model->index(row));
    return m_delegate->layout(m_model->review(row), rect, row == m_model->rowCount() - 1);
}

qreal ReviewsList::entrance(int row) const {
    if (m_entered || !m_clock)
        return 1;
    const qreal elapsed = m_clock->value() * (12 * entranceStepMs + entranceMs);
    // Each row starts one step after the one before; rows from 12 on start together, so a long
    // list doesn't keep its end waiting. Row 3 is at 0 until three steps have passed and reaches 1
    // one entrance length later. The clamp covers the time before and after.
    const qreal t = std::clamp((elapsed - std::min(row, 12) * entranceStepMs) / entranceMs, 0.0, 1.0);
    // The curve rises quickly and settles gently, and the result serves as both opacity and share
    // of the rise.
    return paint::cubicBezier(0.2, 0.8, 0.2, 1.0, t);
}

void ReviewsList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // A list can be shown again after being hidden. The clock starts only if it has not yet moved,
    // so the entrance plays once and is not restarted halfway.
    if (m_clock && !m_entered && !m_clock->isRunning() && m_clock->value() == 0)
        m_clock->start();
}

void ReviewsList::resizeEvent(QResizeEvent* event) {
    // Cards wrap their text to the width: a new width measures them again.
    m_delegate->forgetSizes();
    // Must come after the heights are forgotten, because the base class may lay out the rows here
    // and would otherwise ask with old sizes still cached.
    QListView::resizeEvent(event);
}

}  // namespace tavimo
