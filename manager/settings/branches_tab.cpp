/*
 * Shows the salon's branches as cards and, with the manage permission, lets the user add or edit
 * one. The constructor hands a Loader two callbacks: one requests the list, the other passes the
 * reply to buildList, which makes a card per entry. The add and edit buttons both end in edit(),
 * which waits for the dialog and, after a save, refreshes the salon and then the list. The number
 * of branches in the shared ManagerState serves as the loader's key.
 */
#include "manager/settings/branches_tab.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_fields.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/branch_dialog.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/section.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// Appended to the state's b() prefix, hence the leading slash.
const QString kBranchesPath = QStringLiteral("/branches");

// The branch's code in a circle of the primary container colour.
class CodeBadge : public QWidget {
public:
    CodeBadge(const QString& code, QWidget* parent) : QWidget(parent), m_code(code) {
        setFixedSize(40, 40);
        setObjectName(QStringLiteral("branchCode"));
        // The code is painted rather than held in a label, so assistive technology gets it from
        // this name.
        setAccessibleName(code);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = ThemeScope::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.colors.primaryContainer);
        p.drawEllipse(QRectF(rect()));
        QFont font = ThemeData::font(TextRole::LabelSmall);
        font.setPointSizeF(11);
        font.setWeight(QFont::ExtraBold);
        p.setFont(font);
        // The circle was drawn with no pen; text needs one again, or nothing would show.
        p.setPen(theme.colors.onPrimaryContainer);
        p.drawText(rect(), Qt::AlignCenter, m_code);
    }

private:
    QString m_code;
};

}  // namespace

// A switch counts as on only when its value is JSON true: a missing key, null, 1 or "true" all
// read as off. With walk-ins true and online booking missing, the line ends in "Walk-ins on ·
// Online booking off".
QString BranchesTab::subtitle(const QJsonObject& branch) {
    const bool walkIn = branch.value(QLatin1String("walkInQueue")) == QJsonValue(true);
    const bool online = branch.value(QLatin1String("onlineBooking")) == QJsonValue(true);
    return json::text(branch.value(QLatin1String("addressLine1"))) + QStringLiteral(", ") +
           json::text(branch.value(QLatin1String("city"))) + QStringLiteral(" · ") +
           (walkIn ? QStringLiteral("Walk-ins on") : QStringLiteral("Walk-ins off")) + QStringLiteral(" · ") +
           (online ? QStringLiteral("Online booking on") : QStringLiteral("Online booking off"));
}

BranchesTab::BranchesTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("branchesTab"));
    setAccessibleName(QStringLiteral("Branches"));
    // The list is loaded afresh when the number of branches changes (one was added elsewhere).
    m_state = &ManagerScope::of(this, [this] {
        // m_loader stays null until late in the constructor and becomes null again if the loader
        // is destroyed; the QPointer lets one check cover both.
        if (m_loader)
            m_loader->setKey(int(m_state->branches().size()));
    });
    const bool manage = m_state->can(QStringLiteral("branches.manage"));
    QVBoxLayout* column = scrollingColumn(this);

    auto* intro = new QLabel(QStringLiteral("Each branch has its own queue, hours, cash register and QR code; staff "
                                            "can work in more than one."));
    intro->setWordWrap(true);
    intro->setProperty("tone", QStringLiteral("muted"));
    if (manage) {
        m_add = new QPushButton(QStringLiteral("Add branch"));
        m_add->setObjectName(QStringLiteral("addBranch"));
        m_add->setIcon(Icons::icon(QStringLiteral("add"), ThemeScope::of(this).colors.onPrimary, 20));
        // The empty record makes the dialog start a new branch. The task is not awaited here: a
        // QCoro task starts at once and carries on by itself.
        connect(m_add, &QPushButton::clicked, this, [this] { edit({}); });
    }
    // Without the permission m_add is still null here, so the section is given no button.
    column->addWidget(new Section(QStringLiteral("Branches"), intro, m_add));
    column->addSpacing(12);

    ManagerState* state = m_state;
    // The prefix is read on every fetch, so a reload uses its current value. The starting key is
    // the same count the state callback passes to setKey: with 3 branches it is 3, and a fourth
    // makes it 4.
    m_loader = new Loader([state]() { return state->api().get(state->b() + kBranchesPath); },
                          [this](QWidget* p, const QJsonObject& reply, Loader::Reload) { return buildList(p, reply); },
                          int(state->branches().size()), this);
    column->addWidget(m_loader);
    column->addStretch();
}

QWidget* BranchesTab::buildList(QWidget* parent, const QJsonObject& reply) {
    const bool manage = m_state->can(QStringLiteral("branches.manage"));
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("branchList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A missing or non-array "branches" becomes an empty array, which gives a list without cards.
    const QJsonArray branches = reply.value(QLatin1String("branches")).toArray();
    for (int i = 0; i < branches.size(); ++i) {
        const QJsonObject branch = branches.at(i).toObject();
        auto* card = new QFrame;
        card->setProperty("card", true);
        card->setObjectName(QStringLiteral("branchCard"));
        card->setAccessibleName(json::text(branch.value(QLatin1String("name"))));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(16);
        row->addWidget(new CodeBadge(json::text(branch.value(QLatin1String("code"))), card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(json::text(branch.value(QLatin1String("name"))), card);
        // Branch names are free text; plain format stops QLabel from reading one that looks like
        // HTML as markup.
        title->setTextFormat(Qt::PlainText);
        title->setFont(ThemeData::font(TextRole::TitleSmall));
        texts->addWidget(title);
        auto* line = new QLabel(subtitle(branch), card);
        line->setObjectName(QStringLiteral("branchSubtitle"));
        line->setTextFormat(Qt::PlainText);
        line->setProperty("tone", QStringLiteral("muted"));
        line->setWordWrap(true);
        texts->addWidget(line);
        // The stretch gives the texts all spare width, which keeps the edit button at the right
        // edge.
        row->addLayout(texts, 1);
        if (manage) {
            auto* editButton = new QPushButton(card);
            editButton->setObjectName(QStringLiteral("editBranch"));
            editButton->setProperty("variant", QStringLiteral("text"));
            editButton->setIcon(Icons::icon(QStringLiteral("edit"), ThemeScope::of(this).colors.onSurfaceVariant, 20));
            editButton->setToolTip(QStringLiteral("Edit"));
            editButton->setAccessibleName(QStringLiteral("Edit"));
            // The lambda keeps its own copy of the record, since the loop's variable is gone by
            // the time of the press.
            runOnPress(editButton, [this, branch] { return edit(branch); });
            row->addWidget(editButton);
        }
        column->addWidget(Entrance::indexed(i, card));
    }
    return list;
}

// The record is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first co_await.
QCoro::Task<void> BranchesTab::edit(QJsonObject branch) {
    // The tab can be destroyed while the dialog or a request is pending, so members are touched
    // only after checking this guard following a wait.
    auto alive = guard(this);
    const std::optional<bool> saved = co_await BranchDialog::open(this, std::move(branch));
    // A dialog closed without saving returns no value, which is treated like false: nothing is
    // reloaded.
    if (!alive || !saved.value_or(false))
        co_return;
    ManagerState* state = m_state;
    // The branch is already saved here, so a failed salon reload is reported but does not stop the
    // list from being refreshed below.
    try {
        co_await state->reloadBusiness();
    } catch (const std::exception& e) {
        if (alive)
            showError(this, e);
    }
    // Needed even though the key follows the count: editing a branch leaves the count unchanged,
    // so the key alone would not bring in the new texts.
    if (alive && m_loader)
        co_await m_loader->reload();
}

}  // namespace tavimo
