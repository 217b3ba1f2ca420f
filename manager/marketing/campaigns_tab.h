#pragma once
// The "Campaigns" tab of the WhatsApp page: who campaigns reach, "New campaign" while WhatsApp can send,
// and the campaigns with their delivery counts, each scheduled or still sending one with "Cancel". The
// campaigns are a list model painted by a delegate (a salon sends more of them every month).

#include "manager/widgets/loader.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractItemView;
class QListView;

namespace tavimo {

class RowButtons;

namespace campaigns {
// "Scheduled · sends Sun 5 Jan, 10:00 AM · 120 customers · template festival_offer", with the delivery
// counts that are above zero.
QString subtitle(const QJsonObject& campaign);
// Scheduled, or messages still waiting.
bool cancellable(const QJsonObject& campaign);
}  // namespace campaigns

class CampaignModel : public QAbstractListModel {
public:
    explicit CampaignModel(QList<QJsonObject> campaigns, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const QJsonObject& campaign(int row) const { return m_campaigns[row]; }

private:
    QList<QJsonObject> m_campaigns;
};

class CampaignDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // "Cancel" answers the mouse and the keyboard of `view` (RowButtons).
    CampaignDelegate(const CampaignModel* model, QAbstractItemView* view);
    static constexpr int rowHeight = 64;
    // Where a row's "Cancel" is (empty when it has none).
    QRect cancelRect(const QRect& row, const QJsonObject& campaign) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    RowButtons* buttons() const { return m_buttons; }

signals:
    void cancelRequested(int row);

private:
    const CampaignModel* m_model;
    RowButtons* m_buttons;
};

class CampaignsTab : public QWidget {
    Q_OBJECT
public:
    explicit CampaignsTab(QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }
    // The list of the page on screen (null while it loads, or when there are no campaigns).
    QListView* list() const;

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload);
    QCoro::Task<void> newCampaign();
    QCoro::Task<void> cancel(QJsonObject campaign, Loader::Reload reload);

    Loader* m_loader = nullptr;
    int m_reload = 0;
};

}  // namespace tavimo
