#pragma once
// The side bar's notices tile: it polls the open business's notices (at once, then on a repeating timer
// while it lives), shows the unread count and the newest title, opens the "Notices" dialog and marks the
// notices read once the user has seen them. Failures are ignored: the last reply stays shown.

#include "manager/shell/side_bar_tile.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <optional>

namespace tavimo {

class ManagerState;

// The notices of one reply, newest first, as the dialog lists them.
class NoticesModel : public QAbstractListModel {
public:
    enum Role { TitleRole = Qt::UserRole + 1, BodyRole, AtRole, UnreadRole, StockRole };
    explicit NoticesModel(QJsonArray notices, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QJsonArray m_notices;
};

class NoticesTile : public SideBarTile {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{60000};
    // The interval tiles made from now on poll with (tests shorten it).
    static void setPollInterval(std::chrono::milliseconds interval);
    static std::chrono::milliseconds pollInterval();

    // Fetches for the business open now; the shell makes a new tile for every business.
    explicit NoticesTile(ManagerState* state, QWidget* parent = nullptr);

    std::optional<qint64> businessId() const { return m_businessId; }
    const std::optional<QJsonObject>& reply() const { return m_reply; }
    int unread() const;
    QString titleText() const;
    QString subtitleText() const;
    bool badgeShown() const { return unread() > 0; }

    // One fetch; the reply is kept when the tile still exists. Never fails.
    QCoro::Task<void> load();
    // Shows the dialog, waits until it is closed, then marks the notices read when the tile showed any
    // unread ones. Never fails.
    QCoro::Task<void> openNotices();

signals:
    void replyChanged();

private:
    void keep(QJsonObject reply);
    void refresh();

    QPointer<ManagerState> m_state;
    std::optional<qint64> m_businessId;
    std::optional<QJsonObject> m_reply;
    QTimer m_timer;
    bool m_dialogOpen = false;
};

}  // namespace tavimo
