/*
 * Holds the last notices reply in a tile and derives both the tile's look and the dialog's list
 * from that one object. The timer's fetch and the mark-as-read post each hand their reply to
 * keep(), which swaps the stored object, redraws the tile and signals the change. The dialog gets
 * its own copy of the array when it is built, so a poll that arrives while it is open updates the
 * tile but not the open list. Each coroutine checks after an await that the tile still exists
 * before it touches a member.
 */
#include "manager/shell/notices_panel.h"

#include "api/api_client.h"
#include "api/session.h"  // api_client.h reads Session through a QPointer
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/list_table.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tavimo {
namespace {

constexpr QRgb kActiveBell = 0xFFFFAA55;
constexpr QRgb kUnreadMark = 0xFFFF5A4E;
constexpr int kDialogWidth = 480;
constexpr int kListMaxHeight = 420;

std::chrono::milliseconds g_interval = NoticesTile::defaultInterval;

// A count that is missing, not a number or negative reads as 0: -3 gives 0, and so does 2.5, since
// toInt() accepts only whole numbers.
int unreadOf(const QJsonObject& reply) {
    const QJsonValue v = reply.value(QLatin1String("unread"));
    return v.isDouble() ? qMax(0, v.toInt()) : 0;
}

QJsonArray noticesOf(const QJsonObject& reply) { return reply.value(QLatin1String("notices")).toArray(); }

// One notice row: the mark, the title (bold while unread), then the body and the time below it.
class NoticeDelegate : public QStyledItemDelegate {
public:
    static constexpr int padV = 10;
    static constexpr int iconSize = 22;
    // 12 + 22 + 12 = 46: the texts start here, and sizeHint() and paint() both rely on it.
    static constexpr int textLeft = 12 + iconSize + 12;

    explicit NoticeDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

    static QFont titleFont(bool unread) {
        QFont f = ThemeData::font(TextRole::TitleSmall);
        f.setWeight(unread ? QFont::Bold : QFont::Normal);
        return f;
    }
    static QFont bodyFont() { return ThemeData::font(TextRole::BodyMedium); }
    // One string for both parts, so they are measured and drawn in a single call and always take
    // at least two lines.
    static QString bodyText(const QModelIndex& index) {
        return index.data(NoticesModel::BodyRole).toString() + QLatin1Char('\n') +
               index.data(NoticesModel::AtRole).toString();
    }
    // Before the view is laid out its viewport has no real width yet: the dialog's width stands in.
    int textWidth() const {
        const int width = m_view->isVisible() ? m_view->viewport()->width() : kDialogWidth;
        // In a 480 wide dialog this is 480 - 46 - 12 = 422. The floor of 80 keeps the wrap width
        // usable when the view is very narrow.
        return qMax(80, width - textLeft - 12);
    }

    // Must measure with the same fonts, width and wrap flag as paint(), or texts get cut off or
    // leave gaps. The height of 100000 leaves the text free to wrap downwards. With a title 20
    // high and a body 36 high, the row is 10 + (20 + 2 + 36) + 10 = 78.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int w = textWidth();
        const QFontMetrics tm(titleFont(index.data(NoticesModel::UnreadRole).toBool()));
        const QFontMetrics bm(bodyFont());
        const int title = tm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap,
                                          index.data(NoticesModel::TitleRole).toString()).height();
        const int body = bm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, bodyText(index)).height();
        return {w + textLeft + 12, padV + qMax(title + 2 + body, iconSize) + padV};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ThemeData& theme = ThemeScope::of(m_view);
        const bool unread = index.data(NoticesModel::UnreadRole).toBool();
        const bool stock = index.data(NoticesModel::StockRole).toBool();
        const QRect r = option.rect;
        // The view hands the same painter to the next row, so pen, font and hints are put back at
        // the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::TextAntialiasing);
        // The line belongs to the top of a row, so the first row has none. The half pixel centres
        // the 1 wide pen on one pixel row, which keeps it sharp under antialiasing.
        if (index.row() > 0) {
            p->setPen(QPen(theme.colors.outlineVariant, 1));
            p->drawLine(QPointF(r.left() + textLeft, r.top() + 0.5), QPointF(r.right() - 12, r.top() + 0.5));
        }
        const QColor mark = unread ? QColor::fromRgba(kUnreadMark) : theme.colors.onSurfaceVariant;
        Icons::paint(*p, QRectF(r.left() + 12, r.top() + padV, iconSize, iconSize),
                     stock ? QStringLiteral("inventory_2") : QStringLiteral("campaign"), mark, unread);
        const int w = textWidth();
        const QFont tf = titleFont(unread);
        const QFontMetrics tm(tf);
        const QString title = index.data(NoticesModel::TitleRole).toString();
        QRect titleRect = tm.boundingRect(QRect(r.left() + textLeft, r.top() + padV, w, 100000), Qt::TextWordWrap, title);
        p->setFont(tf);
        p->setPen(theme.colors.onSurface);
        p->drawText(titleRect, Qt::TextWordWrap, title);
        p->setFont(bodyFont());
        p->setPen(theme.colors.onSurfaceVariant);
        // QRect::bottom() is top + height - 1, so + 3 leaves the gap of 2 that sizeHint() counts
        // between title and body.
        p->drawText(QRect(r.left() + textLeft, titleRect.bottom() + 3, w, 100000), Qt::TextWordWrap, bodyText(index));
        p->restore();
    }

private:
    QListView* m_view;
};

// The list view keeps its rows' heights in step with its width.
class NoticesView : public QListView {
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        // A new width wraps the texts differently, so the delegate has to be asked for the heights
        // again.
        scheduleDelayedItemsLayout();
    }
};

QWidget* buildDialog(const QJsonArray& notices, QWidget* parent) {
    auto* dialog = new DialogFrame(QStringLiteral("Notices"), parent);
    dialog->setObjectName(QStringLiteral("noticesDialog"));
    if (notices.isEmpty()) {
        auto* empty = new QLabel(
            QStringLiteral("Nothing new. We tell you here when a product runs low, among other things."), dialog);
        empty->setObjectName(QStringLiteral("noticesEmpty"));
        empty->setWordWrap(true);
        empty->setProperty("tone", QStringLiteral("muted"));
        dialog->body()->addWidget(empty);
    } else {
        auto* view = new NoticesView(dialog);
        view->setObjectName(QStringLiteral("noticesList"));
        // Neither setModel() nor setItemDelegate() takes ownership; both objects are freed with
        // the view because it is their parent.
        view->setModel(new NoticesModel(notices, view));
        view->setItemDelegate(new NoticeDelegate(view));
        view->setFrameShape(QFrame::NoFrame);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setFocusPolicy(Qt::NoFocus);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setResizeMode(QListView::Adjust);
        view->setUniformItemSizes(false);
        view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
        makeViewportOpaque(view);  // on the dialog's surface
        // As tall as the rows need, up to a limit; the list scrolls beyond it.
        int height = 0;
        auto* delegate = static_cast<NoticeDelegate*>(view->itemDelegate());
        // Stops measuring once the limit is reached. With rows of 78, two give 156 + 2 = 158,
        // while the sixth brings the sum to 468 and the view gets 420.
        for (int row = 0; row < view->model()->rowCount() && height < kListMaxHeight; ++row)
            height += delegate->sizeHint(QStyleOptionViewItem(), view->model()->index(row, 0)).height();
        view->setFixedHeight(qMin(height + 2, kListMaxHeight));
        dialog->body()->addWidget(view);
    }
    QPushButton* close = dialog->addButton(QStringLiteral("Close"), DialogFrame::Role::Cancel);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { DialogHost::finish(dialog, true); });
    return dialog;
}

}  // namespace

// ---- NoticesModel

NoticesModel::NoticesModel(QJsonArray notices, QObject* parent)
    : QAbstractListModel(parent), m_notices(std::move(notices)) {}

// A list has no nested rows, so a valid parent reports none.
int NoticesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_notices.size()); }

QVariant NoticesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_notices.size())
        return {};
    const QJsonObject n = m_notices.at(index.row()).toObject();
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return n.value(QLatin1String("title")).toString();
    case BodyRole:
        return n.value(QLatin1String("body")).toString();
    case AtRole:
        return Fmt::dateTime(n.value(QLatin1String("at")));
    case UnreadRole:
        // Anything but a literal true counts as unread, including a missing or null field.
        return n.value(QLatin1String("read")) != QJsonValue(true);
    case StockRole:
        // Matches by prefix, so "stockLow" would count; a missing event reads as an empty string
        // and does not.
        return n.value(QLatin1String("event")).toString().startsWith(QLatin1String("stock"));
    default:
        return {};
    }
}

// ---- NoticesTile

void NoticesTile::setPollInterval(std::chrono::milliseconds interval) { g_interval = interval; }
std::chrono::milliseconds NoticesTile::pollInterval() { return g_interval; }

NoticesTile::NoticesTile(ManagerState* state, QWidget* parent) : SideBarTile(parent), m_state(state) {
    setObjectName(QStringLiteral("noticesTile"));
    // Set once and never changed afterwards; load() compares it with the business open at that
    // moment. It must be set before the load() below, which does nothing without it.
    if (m_state)
        m_businessId = m_state->businessId();
    refresh();
    connect(this, &QAbstractButton::clicked, this, [this] { openNotices(); });
    m_timer.setInterval(g_interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { load(); });
    m_timer.start();
    // The first timer tick comes only after a full interval, hence the direct call. A QCoro task
    // starts at once and runs on when the returned object is dropped, so the constructor does not
    // wait for the reply.
    load();
}

// The reply's own count, not a tally of the unread rows; 0 until a first reply has arrived.
int NoticesTile::unread() const { return m_reply ? unreadOf(*m_reply) : 0; }

QString NoticesTile::titleText() const {
    const int count = unread();
    // 0 gives "Notices", 1 gives "1 new notice" and 3 gives "3 new notices".
    if (count == 0)
        return QStringLiteral("Notices");
    return QString::number(count) + QStringLiteral(" new notice") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString NoticesTile::subtitleText() const {
    const QJsonArray notices = m_reply ? noticesOf(*m_reply) : QJsonArray();
    if (notices.isEmpty())
        return QStringLiteral("Alerts such as low stock show here");
    // The first entry's title shows whether or not it has been read.
    return notices.first().toObject().value(QLatin1String("title")).toString();
}

void NoticesTile::refresh() {
    const bool active = unread() > 0;
    setLeadingIcon(active ? QStringLiteral("notifications_active") : QStringLiteral("notifications"),
                   active ? QColor::fromRgba(kActiveBell) : tokens::withOpacity(QColor(Qt::white), 0.8), active);
    setBadge(active ? std::optional<int>(unread()) : std::nullopt);
    setTitle(titleText());
    setSubtitle(subtitleText());
}

void NoticesTile::keep(QJsonObject reply) {
    // Stored first because refresh() reads it; the signal comes last, so listeners find both the
    // reply and the tile up to date.
    m_reply = std::move(reply);
    refresh();
    emit replyChanged();
}

QCoro::Task<void> NoticesTile::load() {
    auto alive = guard(this);
    // Once another business is open, a tile still awaiting deletion sends no more requests.
    if (!m_state || !m_businessId || m_state->businessId() != m_businessId)
        co_return;
    const QString path = QStringLiteral("/businesses/%1/notices").arg(*m_businessId);
    // Every argument a named value: GCC 12 destroys braced temporaries inside co_await twice.
    const Query none;
    try {
        QJsonObject reply = co_await m_state->api().get(path, none);
        if (!alive)
            co_return;
        keep(std::move(reply));
    } catch (...) {
        // The last notices stay shown; the next tick tries again.
    }
}

QCoro::Task<void> NoticesTile::openNotices() {
    // The flag stays set until the dialog closes, so further clicks cannot stack a second one.
    if (m_dialogOpen)
        co_return;
    auto alive = guard(this);
    // Taken before the dialog opens, since a poll during it may replace the reply. Whether to post
    // depends on what the tile showed at the click.
    const int shownUnread = unread();
    m_dialogOpen = true;
    // The dialog takes its look from the shell (the page theme), not from the dark side bar.
    QWidget* context = window() ? window() : this;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("shell")) {
            context = w;
            break;
        }
    QWidget* content = buildDialog(m_reply ? noticesOf(*m_reply) : QJsonArray(), context);
    DialogOptions options;
    options.width = kDialogWidth;
    options.scrimCloses = true;
    options.title = QStringLiteral("Notices");
    // The result is ignored: closing by the button or by the scrim leads to the same steps below.
    co_await showDialog<bool>(this, content, options);
    if (!alive)
        co_return;
    m_dialogOpen = false;
    // With nothing unread at the click there is nothing to mark, so no request is sent.
    if (shownUnread < 1 || !m_state || !m_businessId)
        co_return;
    const QString path = QStringLiteral("/businesses/%1/notices/read").arg(*m_businessId);
    const std::optional<QJsonObject> body = QJsonObject();
    const QString noKey;
    try {
        QJsonObject reply = co_await m_state->api().post(path, body, noKey);
        if (!alive)
            co_return;
        keep(std::move(reply));
    } catch (...) {
        // Still unread: the next poll shows them again.
    }
}

}  // namespace tavimo
