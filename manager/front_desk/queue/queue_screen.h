#pragma once
// "Live queue": one branch's queue now (who is being served, who waits and in which order, the forecasts)
// and every employee's work status. The page polls the service through the app's poller (key
// "queue:<branch id>"), sending back the version it holds so that an unchanged queue costs nothing; every
// button runs its action and then fetches again. The branch is the one selected when the page was built
// (the shell builds a new page for another branch).
//
// Actions (queue_actions.cpp): a user with "queue.manage" moves every entry; a staff member with
// "staff.self" starts, pauses and completes only their own entries, through the staff paths. Completing
// offers the bill when the user may make one and a bill opener is set.

#include "manager/front_desk/queue/queue_card.h"
#include "manager/front_desk/queue/queue_snapshot.h"
#include "realtime/realtime.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <chrono>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QStackedLayout;
class QToolButton;

namespace tavimo {

class ManagerState;
class PageScaffold;
class QueueColumn;
class StaffStrip;

class QueueScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the new bill for a completed booking over `context` and completes when it has closed.
    using BillOpener = std::function<QCoro::Task<void>(QWidget* context, qint64 bookingId)>;
    // Until one is set, completing a service offers no bill.
    static void setBillOpener(BillOpener opener);
    static bool hasBillOpener();
    static BillOpener currentBillOpener();
    // How often the cards being served are checked against the clock for a new elapsed minute (tests
    // shorten it; a screen takes the value when it is made).
    static void setClockCheckInterval(std::chrono::milliseconds interval);
    static constexpr std::chrono::milliseconds defaultClockCheck{30000};

    using Action = std::function<QCoro::Task<void>()>;
    enum class View { Loading, Failure, Queue };

    explicit QueueScreen(QWidget* parent = nullptr);
    ~QueueScreen() override;

    // One fetch: true when the held reply was replaced, false when nothing changed (or the answer was older
    // than the one held). A failure is recorded and passed on.
    QCoro::Task<bool> fetch();
    // Runs `action`, then fetches; a failure of either is shown with showError. No fetch after a failed
    // action.
    QCoro::Task<void> act(Action action);

    QList<QJsonObject> entries() const;
    QList<QJsonObject> employees() const;
    // The user's employee id in the open business, from their staff profiles; none without one.
    std::optional<qint64> ownId() const;

    // The buttons of an entry's card for this user.
    QList<QueueAction> actionsFor(const QJsonObject& entry) const;
    QueueActionRule actionRule() const;
    QList<QueueAction> ownActions(const QJsonObject& entry) const;
    // The employee picker: the chosen id, -1 for "Anyone", none when closed without a choice. `able`, when
    // known, holds the employees who do the entry's services: the others are marked as not doing them.
    QCoro::Task<std::optional<qint64>> pickEmployee(QString title, std::optional<qint64> suggested,
                                                    bool allowAny = false,
                                                    std::optional<QList<qint64>> able = std::nullopt);
    // What a card's button (or a menu item: "assign", "priority", "up", "down", "noshow", "cancel",
    // "assist", "unassist") does, run through act(). Menus open at `anchor` (screen coordinates).
    void trigger(qint64 entryId, const QString& key, const QRect& anchor = {});

    bool canSetStatus(qint64 employeeId) const;
    QCoro::Task<void> setStatus(qint64 employeeId, QString status, std::optional<int> minutes);

    View view() const { return m_view; }
    bool offline() const { return bool(m_failure); }
    const std::optional<QJsonObject>& held() const { return m_held; }
    WatchHandle watchHandle() const { return m_watch; }
    QString subtitle() const;
    QueueColumn* servingColumn() const { return m_serving; }
    QueueColumn* waitingColumn() const { return m_waiting; }
    StaffStrip* strip() const { return m_strip; }
    PageScaffold* page() const { return m_page; }
    QToolButton* refreshButton() const { return m_refresh; }
    QWidget* offlineMark() const { return m_offlineMark; }
    QWidget* failureView() const { return m_failureView; }
    QMenu* menu() const { return m_menu; }

    static inline const QString offlineTip = QStringLiteral("Offline: showing the last known queue");
    static inline const QString unreadableTip =
        QStringLiteral("The service's last answer could not be read: showing the last known queue");

signals:
    void fetched();     // an answer (or a failure) of a fetch was taken in
    void actionDone();  // an action run through act() has ended, whatever its outcome

private:
    void buildQueueView();
    void showView();
    void apply(const QueueSnapshot& read);
    QueueBase readBase() const;
    void layOutHiddenQueue();
    bool fits(const QueueSnapshot& read) const;
    void applyPermissions();
    void repaintCards();
    void rebuildFailure();
    QString failureCode() const;
    std::optional<QJsonObject> entryById(qint64 id) const;
    QCoro::Task<void> runAction(QJsonObject entry, QString key);
    QCoro::Task<void> complete(QJsonObject entry, QString path);
    QCoro::Task<void> reorder(QJsonObject entry, int step);
    QCoro::Task<void> retry();
    void openMenu(const QJsonObject& entry, const QString& key, const QRect& anchor);
    QString bookingPath(const QJsonObject& entry) const;
    QString staffBookingPath(const QJsonObject& entry) const;

    QPointer<ManagerState> m_state;
    std::optional<qint64> m_branchId;
    QString m_br;
    std::optional<QJsonObject> m_held;
    std::exception_ptr m_failure;
    quint64 m_sent = 0;        // fetches numbered as they are sent
    quint64 m_heldFetch = 0;   // the number of the fetch whose answer is held
    quint64 m_failedFetch = 0; // the number of the fetch whose failure is recorded
    quint64 m_lastAnswer = 0;  // the newest fetch that got any answer
    int m_servingCount = 0;
    int m_waitingCount = 0;
    WatchHandle m_watch;
    QTimer m_repaint;
    QTimer m_reveal;  // shows the queue's page once an answer has been taken in
    QList<qint64> m_shownMinutes;  // the elapsed minutes of the served cards at the last clock repaint
    View m_view = View::Loading;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loader = nullptr;
    QWidget* m_failureView = nullptr;
    PageScaffold* m_page = nullptr;
    StaffStrip* m_strip = nullptr;
    QueueColumn* m_serving = nullptr;
    QueueColumn* m_waiting = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_offlineMark = nullptr;
    QPointer<QMenu> m_menu;
    bool m_canManage = false;
    bool m_outboxFlushing = false;  // the outbox was sending at its last change
    int m_outboxBefore = 0;         // its waiting drafts when that sending began
};

}  // namespace tavimo
