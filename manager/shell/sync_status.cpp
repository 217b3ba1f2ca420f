/*
 * Shows the state of the outbox in two places, a tile and the dialog it opens, both of which
 * redraw from the outbox whenever it emits changed. The user's actions, syncNow and discard, call
 * the outbox and leave it to that signal to bring the list up to date. Both classes hold the
 * outbox in a QPointer and treat a null one as having no drafts. The actions are coroutines that
 * may outlive their widget, so they take a guard before the first co_await and test it before
 * touching members again.
 */
#include "manager/shell/sync_status.h"

#include "format/format.h"
#include "offline/outbox.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavimo {
namespace {

constexpr int kListMaxHeight = 360;

// Whatever is not waiting counts as failed; there is no third state here.
int failedCount(const QList<OutboxItem>& items) {
    int n = 0;
    for (const OutboxItem& item : items)
        if (!item.waiting())
            ++n;
    return n;
}

// The page theme of the shell around `widget` (dialogs take their look from their parent at opening).
QWidget* dialogParent(QWidget* widget) {
    // Starts at the parent, so `widget` itself is not considered. Without an ancestor named
    // "shell" the top-level window serves instead.
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("shell"))
            return w;
    return widget->window();
}

// Builds one row without a parent; adding it to the layout in rebuild gives it one. Until then
// theme and pixel ratio can't come from the row's surroundings, so they are read from `dialog`.
QWidget* draftRow(const OutboxItem& item, OutboxDialog* dialog) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("draftRow"));
    row->setAccessibleName(item.label);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 8, 0, 8);
    layout->setSpacing(12);
    const bool waiting = item.waiting();
    auto* mark = new QLabel(row);
    mark->setObjectName(waiting ? QStringLiteral("waitingMark") : QStringLiteral("failedMark"));
    mark->setPixmap(Icons::pixmap(waiting ? QStringLiteral("schedule") : QStringLiteral("error"),
                                  QColor::fromRgba(waiting ? tokens::warning : tokens::error), 22, false,
                                  dialog->devicePixelRatioF()));
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    auto* title = new QLabel(item.label, row);
    title->setObjectName(QStringLiteral("draftTitle"));
    title->setWordWrap(true);
    QFont titleFont = ThemeData::font(TextRole::TitleSmall);
    title->setFont(titleFont);
    text->addWidget(title);
    const QString salonName = dialog->salonOf(item);
    if (!salonName.isEmpty()) {
        auto* salon = new QLabel(salonName, row);
        salon->setObjectName(QStringLiteral("draftSalon"));
        salon->setFont(ThemeData::font(TextRole::LabelMedium));
        salon->setProperty("tone", QStringLiteral("muted"));
        text->addWidget(salon);
    }
    // A waiting draft tells when it was made, a failed one why it failed; a failure without a text
    // leaves the line empty.
    const QString subtitle =
        waiting ? QStringLiteral("Waiting to sync · ") + Fmt::dateTime(Fmt::toApi(item.createdAt)) : item.error.value_or(QString());
    auto* sub = new QLabel(subtitle, row);
    sub->setObjectName(QStringLiteral("draftSubtitle"));
    sub->setWordWrap(true);
    sub->setProperty("tone", waiting ? QStringLiteral("muted") : QStringLiteral("error"));
    text->addWidget(sub);
    layout->addLayout(text, 1);
    auto* bin = new QPushButton(row);
    bin->setObjectName(QStringLiteral("discardDraft"));
    bin->setProperty("variant", QStringLiteral("text"));
    bin->setIcon(Icons::icon(QStringLiteral("delete"), ThemeScope::of(dialog).colors.onSurfaceVariant, 20));
    bin->setIconSize(QSize(20, 20));
    bin->setToolTip(QStringLiteral("Discard"));
    bin->setAccessibleName(QStringLiteral("Discard"));
    bin->setCursor(Qt::PointingHandCursor);
    bin->setFixedSize(40, 40);
    // The item is captured by value because the list it came from is a local of rebuild and is
    // gone by the time of a click. With `dialog` as the context, the connection ends when the
    // dialog is destroyed.
    QObject::connect(bin, &QPushButton::clicked, dialog, [dialog, item] { dialog->discard(item); });
    layout->addWidget(bin, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

// ---- SyncStatusTile

SyncStatusTile::SyncStatusTile(Outbox* outbox, QWidget* parent, SalonNameOf salonName)
    : SideBarTile(parent), m_outbox(outbox), m_salonName(std::move(salonName)) {
    setObjectName(QStringLiteral("syncTile"));
    if (m_outbox)
        connect(m_outbox, &Outbox::changed, this, &SyncStatusTile::refresh);
    // The returned task is dropped; the coroutine goes on by itself until the dialog is closed.
    connect(this, &QAbstractButton::clicked, this, [this] { openDrafts(); });
    // The signal reports later changes, so the first state has to be read here.
    refresh();
}

bool SyncStatusTile::allSaved() const { return !m_outbox || m_outbox->items().isEmpty(); }

// Past the first test the outbox is known to exist and to hold items. A running flush takes
// precedence over a failure for the leading mark, while the title puts failures first: with 2
// failed and 3 pending it reads "2 need attention", and the 3 are not mentioned.
void SyncStatusTile::refresh() {
    if (allSaved()) {
        setLeadingIcon(QStringLiteral("cloud_done"), QColor::fromRgba(tokens::good), true);
        setTitle(QStringLiteral("All changes saved"));
        setSubtitle(QString());
        setClickable(false);
        return;
    }
    const QList<OutboxItem> items = m_outbox->items();
    const int failed = failedCount(items);
    const int pending = m_outbox->pending();
    if (m_outbox->flushing()) {
        // A spinner already shown is kept, so a change during the run does not restart its
        // animation. The setLeadingIcon calls remove it once the run is over.
        if (!dynamic_cast<TavimoSpinner*>(leadingView()))
            setLeadingView(new TavimoSpinner(20));
    } else if (failed == 0) {
        setLeadingIcon(QStringLiteral("cloud_upload"), QColor::fromRgba(tokens::warning), true);
    } else {
        setLeadingIcon(QStringLiteral("error"), QColor::fromRgba(tokens::error), true);
    }
    setTitle(failed == 0 ? QString::number(pending) + QStringLiteral(" not yet synced")
                         : QString::number(failed) + QStringLiteral(" need attention"));
    setSubtitle(QStringLiteral("Drafts are not confirmed until synced"));
    setClickable(true);
}

QCoro::Task<void> SyncStatusTile::openDrafts() {
    // Clicks arrive even when the tile is shown as not clickable, so the empty case is tested
    // here. m_dialogOpen is set before the first co_await, which stops a second click from opening
    // a second dialog.
    if (m_dialogOpen || allSaved() || !m_outbox)
        co_return;
    auto alive = guard(this);
    m_dialogOpen = true;
    auto* dialog = new OutboxDialog(m_outbox, dialogParent(this), m_salonName);
    DialogOptions options;
    options.width = OutboxDialog::width;
    options.scrimCloses = true;
    options.title = QStringLiteral("Offline drafts");
    co_await showDialog<bool>(this, dialog, options);
    // The tile may have been destroyed while the dialog was open; then there is no flag left to
    // reset.
    if (alive)
        m_dialogOpen = false;
}

// ---- OutboxDialog

OutboxDialog::OutboxDialog(Outbox* outbox, QWidget* parent, SalonNameOf salonName)
    : DialogFrame(QStringLiteral("Offline drafts"), parent), m_outbox(outbox), m_salonName(std::move(salonName)) {
    setObjectName(QStringLiteral("outboxDialog"));
    auto* scroll = new QScrollArea(this);
    // rebuild finds the scroll area by this name, so the two must stay the same.
    scroll->setObjectName(QStringLiteral("draftList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    body()->addWidget(scroll);
    m_problem = new ErrorBox(this);
    m_problem->setObjectName(QStringLiteral("syncProblem"));
    body()->addWidget(m_problem);

    QPushButton* close = addButton(QStringLiteral("Close"), DialogFrame::Role::Cancel);
    connect(close, &QPushButton::clicked, this, [this] { DialogHost::finish(this, true); });
    m_sync = addButton(QStringLiteral("Sync now"), DialogFrame::Role::Confirm);
    m_sync->setObjectName(QStringLiteral("syncNow"));
    connect(m_sync, &QPushButton::clicked, this, [this] { syncNow(); });
    if (m_outbox)
        connect(m_outbox, &Outbox::changed, this, &OutboxDialog::rebuild);
    // Comes last because rebuild uses m_rowsLayout, the scroll area and m_sync, which have to
    // exist by then.
    rebuild();
}

// Throws the rows away and makes them again from the outbox, then sets the list height and the
// sync button to match.
void OutboxDialog::rebuild() {
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // not drawn over the new rows until it is gone
            // Deleted later because rebuild may run while a button in one of these rows is still
            // handling its click. The layout item is separate from its widget and belongs to the
            // caller after takeAt, so it is deleted too; the stretch at the end has no widget.
            w->deleteLater();
        }
        delete item;
    }
    const QList<OutboxItem> items = m_outbox ? m_outbox->items() : QList<OutboxItem>();
    // A new draft makes "All drafts were sent." untrue, also for the next time the list is empty.
    if (!items.isEmpty())
        m_sentAll = false;
    if (items.isEmpty()) {
        auto* empty = new QLabel(m_sentAll ? QStringLiteral("All drafts were sent.")
                                           : QStringLiteral("Nothing is waiting to sync."),
                                 m_rows);
        empty->setObjectName(QStringLiteral("draftsEmpty"));
        empty->setProperty("tone", QStringLiteral("muted"));
        m_rowsLayout->addWidget(empty);
    }
    for (const OutboxItem& item : items)
        m_rowsLayout->addWidget(draftRow(item, this));
    // Rows added to a list already on screen would show only after this returns, and until then the
    // layout measures them as hidden: the list would be made 0 px tall and show nothing.
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget* w = m_rowsLayout->itemAt(i)->widget())
            w->show();
    m_rowsLayout->addStretch(1);
    // As tall as the rows, up to a limit; the list scrolls beyond it.
    m_rows->adjustSize();
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("draftList"));
    // Rows of 200 px give a list of 200, rows of 900 px one of 360.
    scroll->setFixedHeight(qMin(m_rows->sizeHint().height(), kListMaxHeight));
    const bool flushing = m_outbox && m_outbox->flushing();
    // Depends on the outbox and its run, not on the number of drafts: with an empty list the
    // button stays enabled.
    m_sync->setEnabled(m_outbox && !flushing);
}

// An empty result makes draftRow leave the salon line out, which happens for a draft without a
// business id. If the lookup is absent or finds no name, id 7 reads "Salon #7".
QString OutboxDialog::salonOf(const OutboxItem& item) const {
    if (!item.businessId)
        return {};
    const QString name = m_salonName ? m_salonName(item.businessId) : QString();
    return name.isEmpty() ? QStringLiteral("Salon #") + QString::number(*item.businessId) : name;
}

QCoro::Task<void> OutboxDialog::syncNow() {
    if (!m_outbox || m_outbox->flushing())
        co_return;
    auto alive = guard(this);
    // A copy of its own, since m_outbox can't be read once the dialog is gone; it turns null if
    // the outbox is destroyed during the run.
    QPointer<Outbox> outbox = m_outbox;
    m_problem->setText({});
    // Both the early stop and the exception end up in this local, so the dialog is touched in one
    // place after the guard is tested.
    QString problem;
    try {
        const int sent = co_await outbox->flush();
        // A run that stopped early says why; what still waits stays listed.
        if (outbox && outbox->lastRunStopped())
            problem = QStringLiteral("Not synced: ") + *outbox->lastRunStopped() +
                      QStringLiteral(" The drafts below still wait.");
        // Everything went: the dialog says so where the drafts were.
        if (alive && problem.isEmpty() && sent > 0 && outbox && outbox->items().isEmpty()) {
            m_sentAll = true;
            // Changes signalled during the run were drawn while m_sentAll was still false, so the
            // empty text has to be made again. Requiring sent > 0 keeps it from claiming success
            // when the list became empty without anything being sent.
            rebuild();
        }
    } catch (...) {
        problem = errorText(std::current_exception());
    }
    if (alive)
        m_problem->setText(problem);
}

// Takes the item by value: the row that holds the original may be deleted by a rebuild while this
// waits. On success nothing is done here, as the row goes with the next rebuild.
QCoro::Task<void> OutboxDialog::discard(OutboxItem item) {
    if (!m_outbox)
        co_return;
    auto alive = guard(this);
    try {
        co_await m_outbox->discard(std::move(item));
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
}

}  // namespace tavimo
