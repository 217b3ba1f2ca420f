/*
 * Shows one marketing tab at a time under a shared page header. The tab choice reports a change to
 * setTab, which records the key in m_tab and puts a newly built tab widget in the page body. The
 * constructor reads the manager state once, to decide which tabs are offered.
 */
#include "manager/marketing/messages_screen.h"

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/automatic_tab.h"
#include "manager/marketing/campaigns_tab.h"
#include "manager/widgets/page.h"
#include "widgets/segmented_choice.h"

#include <QVBoxLayout>

namespace tavimo {

MessagesScreen::MessagesScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("messagesScreen"));
    const ManagerState& state = ManagerScope::read(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("WhatsApp messages"),
                              QStringLiteral("Automatic messages and campaigns to your customers"), this);
    column->addWidget(m_page);
    QList<SegmentedChoice::Option> options{{QStringLiteral("auto"), QStringLiteral("Automatic messages"), QStringLiteral("bolt")}};
    // setTab does not check this permission itself; leaving the option out is what keeps the tab
    // from being chosen here.
    if (state.can(QStringLiteral("campaigns.send")))
        options.append({QStringLiteral("campaigns"), QStringLiteral("Campaigns"), QStringLiteral("campaign")});
    m_tabs = new SegmentedChoice(options, m_tab, this);
    m_tabs->setObjectName(QStringLiteral("messageTabs"));
    m_page->addHeaderAction(m_tabs);
    connect(m_tabs, &SegmentedChoice::changed, this, [this](const QString& tab) { setTab(tab); });
    // Set directly, because setTab("auto") would return early: m_tab already starts as "auto".
    m_page->setBody(new AutomaticTab(m_page));
}

void MessagesScreen::setTab(const QString& tab) {
    if (tab == m_tab)
        return;
    m_tab = tab;
    if (tab == QLatin1String("campaigns"))
        m_page->setBody(new CampaignsTab(m_page));
    else
        m_page->setBody(new AutomaticTab(m_page));
}

}  // namespace tavimo
