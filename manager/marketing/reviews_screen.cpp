/*
 * Loads the reviews and shows them as three tiles over a list, with an empty state in the list's
 * place when there are none. The loader hands each answer to build, which makes the widgets once
 * and later only passes new data to fill, so the list widget survives a reload. Reply and report
 * start from the delegate's signals, ask for a text, post it under the review's id and then reload
 * through the same loader. Both check a guard once the dialog is done, because the screen can be
 * gone by then.
 */
#include "manager/marketing/reviews_screen.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/reviews_list.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/tokens.h"
#include "widgets/salon_art.h"
#include "widgets/empty_state.h"
#include "widgets/notes.h"
#include "widgets/stat_tile.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// "4.3 ★" from the number as sent; "—" without reviews.
QString averageText(const QJsonValue& average) {
    // A null or missing average is not a double and gives the dash, while a real 0 would show as
    // "0 ★".
    if (!average.isDouble())
        return QStringLiteral("\u2014");
    // The default number format drops trailing zeros and does not round to one decimal: 4.0 gives
    // "4 ★" and 4.25 gives "4.25 ★".
    return QString::number(average.toDouble()) + QStringLiteral(" \u2605");
}

}  // namespace

ReviewsScreen::ReviewsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reviewsScreen"));
    setAccessibleName(QStringLiteral("Reviews"));
    // The callback uses m_loader, which is created further down, so it must not run before the
    // constructor has got there. m_state has to be set first because loaderKey() reads it.
    m_state = &ManagerScope::of(this, [this] { m_loader->setKey(loaderKey()); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Reviews"),
                              QStringLiteral("What customers say after their visit. Replies are public."), this);
    layout->addWidget(m_page);
    m_loader = new Loader(
        businessGet(this, QStringLiteral("/reviews")),
        [this](QWidget* p, const QJsonObject& loaded, Loader::Reload) { return build(p, loaded); }, loaderKey(), m_page);
    m_page->setBody(m_loader);
}

// Branch 7 gives "0-7" and no branch gives "0-", so choosing another branch changes the key.
QString ReviewsScreen::loaderKey() const {
    const auto branch = m_state->branchId();
    return QString::number(m_counter) + QLatin1Char('-') + (branch ? QString::number(*branch) : QString());
}

// isVisibleTo leaves out whether the page itself is on screen: it tells whether something below
// the page was hidden, as fill does with the list when there are no reviews.
ReviewsList* ReviewsScreen::list() const {
    return m_loader->page() && m_list && m_list->isVisibleTo(m_loader->page()) ? m_list : nullptr;
}

// m_body becomes null by itself when its page is deleted. Then, or when the body is hidden or has
// another parent, new widgets are built and the member pointers move on to them.
QWidget* ReviewsScreen::build(QWidget* parent, const QJsonObject& loaded) {
    // New data for the page on screen goes into it: the list keeps its place and nothing enters again.
    if (m_body && !m_body->isHidden() && m_body->parentWidget() == parent) {
        fill(loaded);
        return m_body;
    }
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The tiles start without a value, which fill sets on the first load and on every reload
    // alike.
    auto tile = [&](const QString& label, const QString& icon, std::optional<QColor> accent, const QString& name) {
        auto* t = new StatTile(label, QString(), {}, icon, accent, body);
        t->setObjectName(name);
        tiles->addWidget(t, 1);
        return t;
    };
    m_average = tile(QStringLiteral("Average rating"), QStringLiteral("star"), QColor::fromRgba(tokens::brown),
                     QStringLiteral("averageTile"));
    m_count = tile(QStringLiteral("Reviews"), QStringLiteral("reviews"), std::nullopt, QStringLiteral("countTile"));
    m_positive = tile(QStringLiteral("4 or 5 stars"), QStringLiteral("thumb_up"), QColor::fromRgba(tokens::good),
                      QStringLiteral("positiveTile"));
    column->addLayout(tiles);
    column->addSpacing(16);

    m_empty = new EmptyState(
        QStringLiteral("reviews"), QStringLiteral("No reviews yet"),
        QStringLiteral("After a completed visit, customers can rate it in the Tavimo app or on their tracking page."),
        nullptr, SalonObject::Sparkle, body);
    column->addWidget(m_empty);
    // The right to answer is read when the list is made; a reload that reuses this body keeps it.
    m_list = new ReviewsList(m_state->can(QStringLiteral("reviews.respond")), body);
    connect(m_list->delegate(), &ReviewDelegate::replyRequested, this, [this](const QJsonObject& r) { reply(r); });
    connect(m_list->delegate(), &ReviewDelegate::reportRequested, this, [this](const QJsonObject& r) { report(r); });
    column->addWidget(m_list, 1);
    // fill reaches the column through m_body, so this has to be set before the call.
    m_body = body;
    fill(loaded);
    return body;
}

void ReviewsScreen::fill(const QJsonObject& loaded) {
    m_average->setValue(averageText(loaded.value(QLatin1String("average"))));
    m_count->setValue(json::text(loaded.value(QLatin1String("count"))));
    m_positive->setValue(json::text(loaded.value(QLatin1String("positive"))));
    QList<QJsonObject> reviews = json::objects(loaded.value(QLatin1String("reviews")));
    // Asked before the move below, after which the local list no longer tells.
    const bool none = reviews.isEmpty();
    m_list->setReviews(std::move(reviews));
    m_empty->setVisible(none);
    m_list->setVisible(!none);
    // Without reviews the empty state takes the free height; otherwise its factor goes back to 0
    // and the list, added with factor 1, gets it.
    if (auto* column = qobject_cast<QVBoxLayout*>(m_body->layout()))
        column->setStretchFactor(m_empty, none ? 1 : 0);
}

namespace {

QCoro::Task<void> sendReply(QPointer<ManagerState> state, QString path, QString text) {
    if (!state)
        co_return;
    // An empty reply takes the salon's answer down.
    QJsonObject body;
    body.insert(QStringLiteral("body"), text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text));
    co_await state->api().post(path, body);
}

}  // namespace

// The review is a copy because the dialog can stay open long after the signal that brought it has
// returned.
QCoro::Task<void> ReviewsScreen::reply(QJsonObject review) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    // Built before the dialog opens, so the post goes to the business and review it was opened
    // for: id 42 ends in "/reviews/42/reply".
    const QString path = m_state->b() + QStringLiteral("/reviews/") +
                         QString::number(json::id(review.value(QLatin1String("id"))).value_or(0)) +
                         QStringLiteral("/reply");
    const QJsonValue existing = review.value(QLatin1String("reply"));
    AskOptions options;
    options.ok = QStringLiteral("Post reply");
    // An empty text must get through, since that is how a reply is removed.
    options.required = false;
    options.initial = existing.isString() ? existing.toString() : QString();
    // Every argument is a named value: GCC 12 destroys temporaries of a co_await expression twice.
    std::function<QCoro::Task<void>(QString)> post = [state, path](QString text) {
        return sendReply(state, path, text);
    };
    const QString label = QStringLiteral("Your public reply");
    const QString title = QStringLiteral("Reply to ") + json::text(review.value(QLatin1String("customerName")));
    const bool posted = co_await askAndSave(this, label, post, title, options);
    // The guard is tested before m_loader is touched, and a cancelled dialog causes no reload.
    if (alive && posted)
        co_await m_loader->reload();
}

namespace {

QCoro::Task<void> sendReport(QPointer<ManagerState> state, QString path, QString reason) {
    if (!state)
        co_return;
    QJsonObject body;
    body.insert(QStringLiteral("reason"), reason);
    co_await state->api().post(path, body);
}

}  // namespace

QCoro::Task<void> ReviewsScreen::report(QJsonObject review) {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    const QString path = m_state->b() + QStringLiteral("/reviews/") +
                         QString::number(json::id(review.value(QLatin1String("id"))).value_or(0)) +
                         QStringLiteral("/report");
    AskOptions options;
    options.ok = QStringLiteral("Report");
    // Returns the problem to show, or nothing when the text will do: "ab" is refused, "abc"
    // passes.
    options.validate = [](const QString& text) -> std::optional<QString> {
        if (text.size() < 3)
            return QStringLiteral("Give a short reason (at least 3 letters).");
        return std::nullopt;
    };
    std::function<QCoro::Task<void>(QString)> send = [state, path](QString reason) {
        return sendReport(state, path, reason);
    };
    const QString label = QStringLiteral("Why? (abusive, fake, not our customer\u2026)");
    const QString title = QStringLiteral("Report this review");
    const bool reported = co_await askAndSave(this, label, send, title, options);
    if (!alive || !reported)
        co_return;
    // Shown before the reload, so the note does not wait for that request and needs no second look
    // at the guard.
    showToast(this, QStringLiteral("Reported. Pendrix Labs will look at it."));
    co_await m_loader->reload();
}

}  // namespace tavimo
