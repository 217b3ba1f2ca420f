#pragma once
// The side bar's sync status: whether offline drafts wait or failed, and the "Offline drafts" dialog
// where the user sends them ("Sync now") or discards single ones. Nothing is sent automatically.

#include "manager/shell/side_bar_tile.h"
#include "manager/widgets/form_dialogs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace tavimo {

class Outbox;
struct OutboxItem;

// The name of the salon a draft was made in (drafts of every salon of the user are listed together).
using SalonNameOf = std::function<QString(std::optional<qint64> businessId)>;

class SyncStatusTile : public SideBarTile {
public:
    explicit SyncStatusTile(Outbox* outbox, QWidget* parent = nullptr, SalonNameOf salonName = {});

    // True when nothing waits and nothing failed.
    bool allSaved() const;
    // Opens the dialog (when something waits or failed) and completes when it is closed.
    QCoro::Task<void> openDrafts();

private:
    void refresh();

    QPointer<Outbox> m_outbox;
    SalonNameOf m_salonName;
    bool m_dialogOpen = false;
};

// The dialog's content; it follows the outbox while it is open.
class OutboxDialog : public DialogFrame {
public:
    static constexpr int width = 480;

    explicit OutboxDialog(Outbox* outbox, QWidget* parent = nullptr, SalonNameOf salonName = {});
    QString salonOf(const OutboxItem& item) const;

    QPushButton* syncButton() const { return m_sync; }
    // Sends the waiting drafts in order; a failure of the outbox itself is shown as a red note.
    QCoro::Task<void> syncNow();
    QCoro::Task<void> discard(OutboxItem item);

private:
    void rebuild();

    QPointer<Outbox> m_outbox;
    SalonNameOf m_salonName;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QPushButton* m_sync;
    ErrorBox* m_problem;
    bool m_sentAll = false;  // the last "Sync now" sent every draft, and none came since
};

}  // namespace tavimo
