/*
 * Loads the business's campaigns and shows them as painted rows, with a way to add one and to
 * cancel those that can still be stopped. The loader calls build() with the reply, and build()
 * makes either an empty state or a list with its own model and delegate. One rule, cancellable(),
 * decides through cancelRect() both where "Cancel" is painted and where it can be pressed. A press
 * travels from RowButtons through the delegate's signal to cancel(), which confirms, posts and
 * reloads. A new campaign instead changes the loader's key.
 */
#include "manager/marketing/campaigns_tab.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/campaign_dialog.h"
#include "manager/marketing/whatsapp_views.h"
#include "manager/widgets/business_loader.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/row_buttons.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Space kept at the left and right edge of a row; paint() and cancelRect() share it so that text
// and button line up.
constexpr int kInset = 16;

// A campaign without a "delivery" object gives an empty one here, and a count that json::id cannot
// give reads as 0.
qint64 deliveryCount(const QJsonObject& campaign, const char* key) {
    return json::id(campaign.value(QLatin1String("delivery")).toObject().value(QLatin1String(key))).value_or(0);
}

const ThemeData& themeOf(const QStyleOptionViewItem& option) {
    return ThemeScope::of(option.widget);
}

}  // namespace

namespace campaigns {

// Joins the parts with middle dots, leaving out delivery counts of zero. The customer count and
// the template name are there for any status.
QString subtitle(const QJsonObject& campaign) {
    const QString status = json::text(campaign.value(QLatin1String("status")));
    QStringList parts{Fmt::label(status)};
    if (status == QLatin1String("scheduled"))
        parts << QStringLiteral("sends ") + Fmt::dateTime(campaign.value(QLatin1String("scheduledAt")));
    parts << QString::number(json::id(campaign.value(QLatin1String("recipients"))).value_or(0)) + QStringLiteral(" customers");
    const qint64 sent = deliveryCount(campaign, "sent"), delivered = deliveryCount(campaign, "delivered");
    const qint64 queued = deliveryCount(campaign, "queued"), failed = deliveryCount(campaign, "failed");
    // The counts are treated as separate groups, so a delivered message is added to the sent ones.
    // With sent 30, delivered 70 and queued 20 the row reads "100 sent", "70 delivered", "20
    // waiting".
    if (sent + delivered > 0)
        parts << QString::number(sent + delivered) + QStringLiteral(" sent");
    if (delivered > 0)
        parts << QString::number(delivered) + QStringLiteral(" delivered");
    if (queued > 0)
        parts << QString::number(queued) + QStringLiteral(" waiting");
    if (failed > 0)
        parts << QString::number(failed) + QStringLiteral(" failed");
    parts << QStringLiteral("template ") + json::text(campaign.value(QLatin1String("template")));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Waiting messages count whatever the status says, so a campaign that is partly out can still have
// its remainder stopped.
bool cancellable(const QJsonObject& campaign) {
    return json::text(campaign.value(QLatin1String("status"))) == QLatin1String("scheduled") ||
           deliveryCount(campaign, "queued") > 0;
}

}  // namespace campaigns

// The rows never change after this; a reload builds a new page with a new model, so no change
// signals are needed.
CampaignModel::CampaignModel(QList<QJsonObject> campaigns, QObject* parent)
    : QAbstractListModel(parent), m_campaigns(std::move(campaigns)) {}

// A flat list: a valid parent is a row, and rows have no children.
int CampaignModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_campaigns.size());
}

// The delegate paints from campaign() and not from these roles. The text is here for assistive
// technology and other users of the model, and should say the same as the painted row.
QVariant CampaignModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_campaigns.size())
        return {};
    const QJsonObject& c = m_campaigns[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return json::text(c.value(QLatin1String("name"))) + QStringLiteral(", ") + campaigns::subtitle(c);
    return {};
}

// The callback tells RowButtons where a row's buttons are. The list has one entry, so "Cancel" is
// button 0 in paint(), and a row without it gives a null rectangle.
CampaignDelegate::CampaignDelegate(const CampaignModel* model, QAbstractItemView* view)
    : QStyledItemDelegate(view), m_model(model),
      m_buttons(new RowButtons(view, [this](const QModelIndex& index, const QRect& row) {
          return QList<QRect>{cancelRect(row, m_model->campaign(index.row()))};
      })) {
    connect(m_buttons, &RowButtons::pressed, this, [this](const QModelIndex& index) { emit cancelRequested(index.row()); });
}

// Used for painting and for pressing alike, so a change of size here moves both together. It must
// measure with the font that paint() draws the word in.
QRect CampaignDelegate::cancelRect(const QRect& row, const QJsonObject& campaign) const {
    if (!campaigns::cancellable(campaign))
        return {};
    QFont font = ThemeData::font(TextRole::LabelLarge);
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Cancel")) + 24;
    // In a 600 by 64 row at 0,0, right() is 599 and the centre is at y 31. With a word 44 wide the
    // button is 68 wide and starts at 599 - 16 - 68 = 515, from y 15.
    return QRect(row.right() - kInset - width, row.center().y() - 16, width, 32);
}

// The height has to fit the fixed offsets in paint(): 11 above the title, 22 for it, 20 for the
// subtitle and 11 below make 64.
QSize CampaignDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(400, rowHeight);
}

// Draws the background, icon, two lines of text, the button and the focus rings in that order, so
// the rings lie on top. save() and restore() keep the pen, brush and font from leaking into the
// next row.
void CampaignDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QJsonObject& campaign = m_model->campaign(index.row());
    const ThemeData& theme = themeOf(option);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintListRow(painter, option, false);
    const QRect r = option.rect;
    Icons::paint(*painter, QRectF(r.left() + kInset, r.center().y() - 11, 22, 22), QStringLiteral("campaign"),
                 theme.colors.primary);
    const QRect cancel = cancelRect(r, campaign);
    // Inset, icon width and gap: 16 + 22 + 14 puts the text 52 from the row's left edge.
    const int textLeft = r.left() + kInset + 22 + 14;
    // Text stops 12 before the button, or at the inset when there is none. In the 600 wide row
    // with a button at 515 it ends at 503, otherwise at 583, and longer text is elided.
    const int textRight = (cancel.isNull() ? r.right() - kInset : cancel.left() - 12);
    QFont title = ThemeData::font(TextRole::TitleSmall);
    title.setWeight(QFont::Bold);
    painter->setFont(title);
    painter->setPen(theme.colors.onSurface);
    const QRect titleRect(textLeft, r.top() + 11, textRight - textLeft, 22);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(json::text(campaign.value(QLatin1String("name"))), Qt::ElideRight,
                                                     titleRect.width()));
    QFont small = ThemeData::font(TextRole::BodySmall);
    painter->setFont(small);
    painter->setPen(theme.colors.onSurfaceVariant);
    const QRect subRect(textLeft, r.top() + 33, textRight - textLeft, 20);
    painter->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(campaigns::subtitle(campaign), Qt::ElideRight, subRect.width()));
    if (!cancel.isNull()) {
        // Button 0 is the only one a row has; the tint goes under the word, so it is drawn first.
        if (m_buttons->hovered(index) == 0) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(tokens::withOpacity(theme.colors.primary, 0.08));
            painter->drawRoundedRect(QRectF(cancel), theme.radii.button, theme.radii.button);
        }
        painter->setFont(ThemeData::font(TextRole::LabelLarge));
        painter->setPen(theme.colors.primary);
        painter->drawText(cancel, Qt::AlignCenter, QStringLiteral("Cancel"));
        if (m_buttons->ringed(index) == 0)
            RowButtons::paintRing(*painter, QRectF(cancel), theme.colors.primary, theme.radii.button);
    }
    // The ring for the whole row is drawn 4 inside its edges, apart from the ring around the
    // button.
    if (m_buttons->rowRinged(index))
        RowButtons::paintRing(*painter, QRectF(r).adjusted(4, 4, -4, -4), theme.colors.primary, 10);
    painter->restore();
}

// RowButtons sees the event first, and one it handles goes no further, so the base class does not
// act on the same press again.
bool CampaignDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (m_buttons->editorEvent(event, option, index))
        return true;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The loader does the fetching and calls build() for the reply. Its key starts as "0", and
// newCampaign() changes it to have the list fetched again.
CampaignsTab::CampaignsTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("campaignsTab"));
    m_loader = fillWithBusinessGet(
        this, QStringLiteral("/campaigns"),
        [this](QWidget* p, const QJsonObject& reply, Loader::Reload reload) { return build(p, reply, reload); },
        QString::number(m_reload));
}

// Looked up each time by the name build() gives the view, since a reload replaces the page and a
// stored pointer would go stale.
QListView* CampaignsTab::list() const {
    QWidget* page = m_loader->page();
    return page ? page->findChild<QListView*>(QStringLiteral("campaignList")) : nullptr;
}

// Makes a whole new page for each reply, everything parented below `body`, so the old model and
// delegate go with the old page.
QWidget* CampaignsTab::build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
    // A missing or non-boolean value reads as false, which disables "New campaign" and changes the
    // explanation; campaigns already made are still listed.
    const bool ready = reply.value(QLatin1String("ready")).toBool();
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    QLabel* explain = whatsapp::mutedText(
        ready ? QStringLiteral("Only customers who agreed to receive offers get campaigns (tick \"Offers on WhatsApp\" on "
                               "the customer's page). Anyone who replies STOP is never messaged again.")
              : QStringLiteral("Turn on WhatsApp in Automatic messages first."),
        body);
    explain->setObjectName(QStringLiteral("campaignsExplain"));
    top->addWidget(explain, 1);
    QPushButton* add = whatsapp::glyphButton(QStringLiteral("New campaign"), QStringLiteral("add"), {}, body);
    add->setEnabled(ready);
    connect(add, &QPushButton::clicked, this, [this] { newCampaign(); });
    top->addWidget(add, 0, Qt::AlignVCenter);
    column->addLayout(top);

    const QList<QJsonObject> list = json::objects(reply.value(QLatin1String("campaigns")));
    // Returns before a list view exists, which is why list() finds nothing on such a page.
    if (list.isEmpty()) {
        column->addWidget(new EmptyState(QStringLiteral("campaign"), QStringLiteral("No campaigns yet"),
                                         QStringLiteral("Bring customers back with a festival offer."), nullptr,
                                         SalonObject::Sparkle, body),
                          1);
        return body;
    }
    auto* card = new QFrame(body);
    card->setProperty("card", true);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(0, 4, 0, 4);
    QListView* view = makeListTableView(QStringLiteral("campaignList"), QStringLiteral("Campaigns"), card);
    auto* model = new CampaignModel(list, view);
    auto* delegate = new CampaignDelegate(model, view);
    view->setModel(model);
    view->setItemDelegate(delegate);
    // The delegate reports only a row number, which is valid for this page's model, so the
    // campaign is looked up here. `reload` is copied into the handler because it is used long
    // after build() returns.
    connect(delegate, &CampaignDelegate::cancelRequested, this,
            [this, model, reload](int row) { cancel(model->campaign(row), reload); });
    inner->addWidget(view);
    column->addWidget(card, 1);
    return body;
}

// Opens the dialog and waits for it to close; one that made no campaign leaves the list as it is.
QCoro::Task<void> CampaignsTab::newCampaign() {
    auto alive = guard(this);
    const bool sent = co_await CampaignDialog::open(this);
    if (!alive || !sent)
        co_return;
    // The key must differ from the last one: after the first campaign it goes from "0" to "1",
    // after the next to "2".
    ++m_reload;
    m_loader->setKey(QString::number(m_reload));
}

// Takes the campaign by value, because the row's model may be replaced by a reload while the
// confirmation or the request is still open.
QCoro::Task<void> CampaignsTab::cancel(QJsonObject campaign, Loader::Reload reload) {
    auto alive = guard(this);
    const QString name = json::text(campaign.value(QLatin1String("name")));
    const QString title = QStringLiteral("Cancel ") + name + QStringLiteral("?");
    const QString message = QStringLiteral("Messages not sent yet will not be sent.");
    const QString confirmLabel = QStringLiteral("Cancel campaign");
    const bool yes = co_await confirm(this, title, message, confirmLabel, true);
    if (!alive || !yes)
        co_return;
    QPointer<ManagerState> state = &ManagerScope::read(this);
    try {
        const QString path = state->b() + QStringLiteral("/campaigns/") +
                             QString::number(json::id(campaign.value(QLatin1String("id"))).value_or(0)) +
                             QStringLiteral("/cancel");
        // The path already names the campaign and the action, so the body is an empty object.
        const QJsonObject empty;
        co_await state->api().post(path, empty);
    } catch (...) {
        // Not left silent: the campaign may well still be sending.
        if (alive)
            showError(this, std::current_exception());
    }
    // Runs after success and failure alike, so the rows show what the service now holds. It stands
    // after the try block because C++ does not allow co_await inside a catch handler.
    if (alive)
        co_await reload();
}

}  // namespace tavimo
