#include "manager/front_desk/queue/queue_screen.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_fields.h"
#include "api/session.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "offline/outbox.h"
#include "manager/front_desk/queue/queue_column.h"
#include "manager/front_desk/queue/queue_model.h"
#include "manager/front_desk/queue/staff_strip.h"
#include "manager/manager_scope.h"
#include "manager/widgets/page.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "platform/off_thread.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavimo {

namespace {

QueueScreen::BillOpener& billOpener() {
    static QueueScreen::BillOpener opener;
    return opener;
}

std::chrono::milliseconds g_clockCheck = QueueScreen::defaultClockCheck;

// A post without a body, for an action (its coroutine gets what it uses as parameters).
QCoro::Task<void> postTo(QPointer<ManagerState> app, QString path) {
    if (app)
        co_await app->api().post(path);
}

}  // namespace

void QueueScreen::setBillOpener(BillOpener opener) { billOpener() = std::move(opener); }
bool QueueScreen::hasBillOpener() { return bool(billOpener()); }
QueueScreen::BillOpener QueueScreen::currentBillOpener() { return billOpener(); }
void QueueScreen::setClockCheckInterval(std::chrono::milliseconds interval) { g_clockCheck = interval; }

QueueScreen::QueueScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("queueScreen"));
    setAccessibleName(QStringLiteral("Live queue"));
    // A change of the app state (permissions) rebuilds the view; the watch stays on its branch.
    ManagerState& state = ManagerScope::of(this, [this] { applyPermissions(); });
    m_state = &state;
    m_branchId = state.branchId();
    m_br = state.br();
    m_canManage = state.can(QStringLiteral("queue.manage"));

    m_stack = new QStackedLayout(this);
    auto* loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new TavimoLoader(64, loading), 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_loader = loading;
    m_stack->addWidget(m_loader);
    m_failureView = new QWidget(this);
    m_failureView->setObjectName(QStringLiteral("queueFailure"));
    new QVBoxLayout(m_failureView);
    m_stack->addWidget(m_failureView);
    buildQueueView();
    m_stack->addWidget(m_page);
    showView();

    // A timer, not a queued call: queued calls are delivered in the same turn as the answer.
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(0);
    connect(&m_reveal, &QTimer::timeout, this, [this] {
        if (m_view == View::Queue)
            m_stack->setCurrentIndex(int(View::Queue));
    });
    m_repaint.setInterval(g_clockCheck);
    connect(&m_repaint, &QTimer::timeout, this, [this] { repaintCards(); });
    m_repaint.start();

    if (m_branchId)
        m_watch = state.realtime().watch(QStringLiteral("queue:") + QString::number(*m_branchId),
                                         [this] { return fetch(); }, this);
    // Drafts sent from the outbox ("Sync now") are walk-ins that join this queue: it shows them as soon as
    // the sending ends, not at the next poll.
    Outbox* outbox = &state.outbox();
    m_outboxFlushing = outbox->flushing();
    connect(outbox, &Outbox::changed, this, [this, outbox] {
        const bool was = std::exchange(m_outboxFlushing, outbox->flushing());
        if (!was && m_outboxFlushing)
            m_outboxBefore = outbox->pending();
        else if (was && !m_outboxFlushing && m_branchId && outbox->pending() < m_outboxBefore)
            retry();
    });
}

QueueScreen::~QueueScreen() {
    m_watch.cancel();
    m_repaint.stop();
}

void QueueScreen::buildQueueView() {
    m_page = new PageScaffold(QStringLiteral("Live queue"), {}, this);
    const ThemeData& theme = ThemeScope::of(this);

    auto* mark = new QLabel(m_page);
    mark->setObjectName(QStringLiteral("offlineMark"));
    mark->setPixmap(Icons::pixmap(QStringLiteral("cloud_off"), QColor::fromRgba(tokens::warning), 22, false,
                                  devicePixelRatioF()));
    mark->setToolTip(offlineTip);
    mark->setAccessibleName(offlineTip);
    m_offlineMark = mark;
    m_refresh = new QToolButton(m_page);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(Icons::icon(QStringLiteral("refresh"), theme.colors.onSurfaceVariant, 22));
    m_refresh->setIconSize(QSize(22, 22));
    m_refresh->setFixedSize(40, 40);
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (!m_canManage) {
            act([]() -> QCoro::Task<void> { co_return; });
            return;
        }
        QPointer<ManagerState> app = m_state;
        const QString path = m_br + QStringLiteral("/queue/recalculate");
        act([app, path] { return postTo(app, path); });
    });
    m_page->setHeaderActions({m_offlineMark, m_refresh});

    auto* body = new QWidget(m_page);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_strip = new StaffStrip([this](qint64 id) { return canSetStatus(id); },
                             [this](qint64 id, QString status, std::optional<int> minutes) {
                                 act([this, id, status, minutes]() { return setStatus(id, status, minutes); });
                             },
                             body);
    column->addWidget(m_strip);
    column->addSpacing(16);
    auto* columns = new QHBoxLayout();
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);
    m_serving = new QueueColumn(QStringLiteral("Being served"), QStringLiteral("No one in the chair right now."), body);
    m_waiting = new QueueColumn(QStringLiteral("Waiting"), {}, body);
    columns->addWidget(m_serving, 2);
    columns->addWidget(m_waiting, 3);
    column->addLayout(columns, 1);
    m_page->setBody(body);

    for (QueueColumn* c : {m_serving, m_waiting}) {
        c->model()->setActionsFor([this](const QJsonObject& entry) { return actionsFor(entry); });
        connect(c->delegate(), &QueueCardDelegate::triggered, this,
                [this](qint64 id, const QString& key, const QRect& at) { trigger(id, key, at); });
    }
    applyPermissions();
}

void QueueScreen::applyPermissions() {
    if (!m_state)
        return;
    m_canManage = m_state->can(QStringLiteral("queue.manage"));
    const QString tip = m_canManage ? QStringLiteral("Recalculate") : QStringLiteral("Refresh");
    m_refresh->setToolTip(tip);
    m_refresh->setAccessibleName(tip);
    m_waiting->setEmptyText(m_canManage ? QStringLiteral("The queue is empty. Add a walk-in with Ctrl+N.")
                                        : QStringLiteral("The queue is empty."));
    m_serving->model()->refreshActions();
    m_waiting->model()->refreshActions();
    if (m_held)
        m_strip->setEmployees(employees(), ownId(), true);
}

QCoro::Task<bool> QueueScreen::fetch() {
    QPointer<ManagerState> app = m_state;
    if (!app)
        co_return false;
    auto alive = guard(this);
    const quint64 number = ++m_sent;
    Query query;
    if (m_held)
        query.append({QStringLiteral("since"), json::text(m_held->value(QLatin1String("version")))});
    std::optional<QueueSnapshot> read;
    try {
        const QByteArray bytes = co_await app->api().getBytes(m_br + QStringLiteral("/queue"), query);
        // A long queue's answer is parsed and compared with the rows shown on a worker, which also measures
        // the new and changed cards: this thread only applies the steps. When another answer changed the
        // rows meanwhile, the steps would name the wrong rows: read again against the rows as they are.
        while (alive && (!read || (!read->unchanged && number >= m_heldFetch && !fits(*read)))) {
            layOutHiddenQueue();
            auto reading = offThread([bytes, base = readBase()] { return QueueSnapshot::read(bytes, base); });
            QueueSnapshot snapshot = co_await reading;
            read = std::move(snapshot);
        }
    } catch (...) {
        // A failure older than the latest answer says nothing about the service now.
        if (alive && number > m_lastAnswer) {
            m_failure = std::current_exception();
            m_failedFetch = number;
            showView();
            emit fetched();
        }
        throw;
    }
    if (!alive)
        co_return false;
    m_lastAnswer = qMax(m_lastAnswer, number);
    if (m_failure && number > m_failedFetch)
        m_failure = nullptr;
    // Fetches run beside each other (the poller, actions, "Retry"): an answer older than the one held
    // would bring back a queue that has moved on.
    if (read->unchanged || number < m_heldFetch) {
        showView();
        emit fetched();
        co_return false;
    }
    // The answer held until now goes to a worker to be freed: with the rows it shared with the columns it
    // is thousands of JSON values, milliseconds of this thread.
    std::optional<QJsonObject> previous = std::exchange(m_held, read->answer);
    m_heldFetch = number;
    apply(*read);
    showView();
    emit fetched();
    if (previous)
        (void)QtConcurrent::run([gone = std::move(*previous)] { Q_UNUSED(gone) });
    co_return true;
}

namespace {

// Lays out a hidden widget's tree at its present size, as showing it would.
void layOutTree(QWidget* widget) {
    if (QLayout* layout = widget->layout())
        layout->setGeometry(widget->testAttribute(Qt::WA_LayoutOnEntireRect) ? widget->rect() : widget->contentsRect());
    for (QObject* child : widget->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            layOutTree(static_cast<QWidget*>(child));
}

}  // namespace

void QueueScreen::layOutHiddenQueue() {
    // Until the first queue shows, the page under the spinner has never been laid out, and its columns
    // would tell the worker a width their cards are never shown at (the cards would all be measured again
    // here once it shows).
    if (m_page->isVisible())
        return;
    m_page->setGeometry(contentsRect());
    layOutTree(m_page);
}

QueueBase QueueScreen::readBase() const {
    QueueBase base;
    base.serving = m_serving->base();
    base.waiting = m_waiting->base();
    base.rule = actionRule();
    base.now = Clock::now();
    return base;
}

bool QueueScreen::fits(const QueueSnapshot& read) const {
    return read.serving.base == m_serving->model()->revision() && read.waiting.base == m_waiting->model()->revision();
}

QCoro::Task<void> QueueScreen::act(Action action) {
    auto alive = guard(this);
    try {
        co_await action();
        if (!alive)
            co_return;
        co_await fetch();
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
    if (alive)
        emit actionDone();
}

QCoro::Task<void> QueueScreen::retry() {
    auto alive = guard(this);
    try {
        co_await fetch();
    } catch (...) {
        // The failure view shows the new failure's words.
    }
    if (alive)
        showView();
}

QList<QJsonObject> QueueScreen::entries() const {
    return m_held ? json::objects(m_held->value(QLatin1String("entries"))) : QList<QJsonObject>();
}

QList<QJsonObject> QueueScreen::employees() const {
    return m_held ? json::objects(m_held->value(QLatin1String("employees"))) : QList<QJsonObject>();
}

std::optional<qint64> QueueScreen::ownId() const {
    if (!m_state || !m_state->businessId())
        return std::nullopt;
    for (const QJsonObject& profile : m_state->session().staffProfiles())
        if (json::id(profile.value(QLatin1String("businessId"))) == m_state->businessId())
            return json::id(profile.value(QLatin1String("employeeId")));
    return std::nullopt;
}

QString QueueScreen::subtitle() const {
    return QString::number(m_waitingCount) + QStringLiteral(" waiting \u00b7 ") + QString::number(m_servingCount) +
           QStringLiteral(" being served \u00b7 updated ") +
           Fmt::time(m_held ? m_held->value(QLatin1String("serverTime")) : QJsonValue());
}

void QueueScreen::apply(const QueueSnapshot& read) {
    m_serving->apply(read.serving, read.names);
    m_waiting->apply(read.waiting, read.names);
    m_servingCount = read.serving.count;
    m_waitingCount = read.waiting.count;
    m_strip->setEmployees(read.employees, ownId());
    m_page->setSubtitle(subtitle());
}

void QueueScreen::showView() {
    View next = m_held ? View::Queue : m_failure ? View::Failure : View::Loading;
    if (next == View::Failure)
        rebuildFailure();
    if (next != m_view || m_stack->currentIndex() != int(next)) {
        m_view = next;
        // The queue's page first shows a turn of the event loop after its answer was applied: taking in a
        // long queue (the rows, the staff strip's cards) and the whole window's first paint of it would
        // otherwise be one long turn the desk cannot type or click in. The spinner stays until then, so
        // the page never shows without its cards.
        if (next == View::Queue && m_stack->currentIndex() != int(next)) {
            if (!m_reveal.isActive())
                m_reveal.start();
        } else {
            m_reveal.stop();
            m_stack->setCurrentIndex(int(next));
        }
    }
    if (m_failure) {
        // A service that answered with something unreadable is not offline: the mark says which it was.
        const QString tip = failureCode() == QLatin1String("unreadable_answer") ? unreadableTip : offlineTip;
        m_offlineMark->setToolTip(tip);
        m_offlineMark->setAccessibleName(tip);
    }
    m_offlineMark->setVisible(bool(m_failure));
}

QString QueueScreen::failureCode() const {
    try {
        if (m_failure)
            std::rethrow_exception(m_failure);
    } catch (const ApiException& e) {
        return e.code();
    } catch (...) {
    }
    return {};
}

void QueueScreen::rebuildFailure() {
    QLayout* layout = m_failureView->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* retryButton = new QPushButton(QStringLiteral("Retry"));
    retryButton->setObjectName(QStringLiteral("retry"));
    retryButton->setProperty("variant", QStringLiteral("outlined"));
    connect(retryButton, &QPushButton::clicked, this, [this] { retry(); });
    auto* empty = new EmptyState(QStringLiteral("cloud_off"), QStringLiteral("Could not load the queue"),
                                 errorMessage(m_failure), retryButton, std::nullopt, m_failureView);
    layout->addWidget(empty);
}

void QueueScreen::repaintCards() {
    // Elapsed times and over-time marks follow the clock; nothing is fetched. Only a check that finds a
    // new minute on a card repaints: the column would otherwise paint twice a minute all day for nothing.
    if (m_view != View::Queue || !isVisible())
        return;
    const QDateTime now = Clock::now();
    const QueueModel* model = m_serving->model();
    QList<qint64> minutes;
    for (int row = 0; row < model->rowCount(); ++row)
        minutes << QueueCard::elapsedMinutes(model->entry(row), now).value_or(-1);
    if (minutes == m_shownMinutes)
        return;
    m_shownMinutes = minutes;
    m_serving->model()->forgetHeights();  // a longer minute count may wrap a card's line
    m_serving->view()->viewport()->update();
}

std::optional<QJsonObject> QueueScreen::entryById(qint64 id) const {
    for (const QJsonObject& e : entries())
        if (json::id(e.value(QLatin1String("id"))) == id)
            return e;
    return std::nullopt;
}

}  // namespace tavimo
