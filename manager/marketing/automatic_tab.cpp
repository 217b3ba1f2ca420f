/*
 * Loads the business's WhatsApp settings as one JSON record and builds the whole column of
 * sections from it. The switch and the tiles hold no settings of their own to edit: they send a
 * partial body through the static save, which PUTs it and then reloads, and the reload leads back
 * into build with the new record. Because that replaces the views in the middle of a change, the
 * coroutines here hold weak pointers and test them after each wait. State changes reuse the record
 * already loaded.
 */
#include "manager/marketing/automatic_tab.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/automatic_tiles.h"
#include "manager/marketing/whatsapp_number.h"
#include "manager/marketing/whatsapp_views.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/business_loader.h"
#include "theme/tokens.h"
#include "widgets/notes.h"
#include "widgets/section.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// The last sending error: red on a faint red, no buttons.
QWidget* errorBanner(const QString& text, QWidget* parent) {
    auto* banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("lastError"));
    const QColor red = QColor::fromRgba(tokens::error);
    const QColor faint = tokens::withOpacity(red, 0.08);
    // The selector must match the object name set above. It keeps the tint on this frame, where a
    // rule without a selector would also reach the icon and the text inside.
    banner->setStyleSheet(QStringLiteral("#lastError { background-color: rgba(%1, %2, %3, %4); border-radius: 12px; }")
                              .arg(faint.red())
                              .arg(faint.green())
                              .arg(faint.blue())
                              .arg(faint.alpha()));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(whatsapp::glyph(QStringLiteral("error"), red, banner), 0, Qt::AlignTop);
    row->addWidget(whatsapp::colouredText(text, red, banner, TextRole::BodyMedium), 1);
    return banner;
}

// The switch shows the record: it moves for good only with the reload after an accepted change.
QCoro::Task<void> turnMessages(whatsapp::Save save, QPointer<QCheckBox> toggle, bool on, bool recorded) {
    // The arguments are taken by value, so they live in the coroutine's frame after the click
    // handler that started it has returned.
    const QJsonObject body{{QStringLiteral("enabled"), on}};
    co_await save(body);
    // The click has already flipped the box, so it is put back by hand. With false recorded, a
    // click sends true; if that is refused, the box returns to false. After an accepted change the
    // reload may have deleted this box, hence the check.
    if (toggle)
        toggle->setChecked(recorded);
}

}  // namespace

// The parent must already sit below a ManagerScope, since the lookup at the end of the constructor
// throws without one.
AutomaticTab::AutomaticTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("automaticTab"));
    m_loader = fillWithBusinessGet(this, QStringLiteral("/whatsapp"),
                                   [this](QWidget* p, const QJsonObject& settings, Loader::Reload reload) {
                                       return build(p, settings, reload);
                                   });
    // A change of the app state (theme, the business reloaded, permissions) draws the tab again from the
    // record it holds; only its own reload asks the service again.
    ManagerScope::of(this, [this] { m_loader->rebuild(); });
}

QCoro::Task<void> AutomaticTab::save(QPointer<AutomaticTab> tab, QJsonObject changes) {
    // The tab can be gone before a save starts, for instance when a dialog outlasts it; nothing is
    // sent then.
    if (!tab)
        co_return;
    QPointer<ManagerState> state = &ManagerScope::read(tab);
    try {
        const QString path = state->b() + QStringLiteral("/whatsapp");
        co_await state->api().put(path, changes);
    } catch (...) {
        // The tab may have closed during the request, and then the failure has no place to be
        // shown.
        if (tab)
            showError(tab, std::current_exception());
        co_return;
    }
    // Waiting for the reload too means that a caller resumes only when the new record has been
    // asked for, so it must expect its own widgets to be replaced.
    if (tab)
        co_await tab->m_loader->reload();
}

QWidget* AutomaticTab::build(QWidget* parent, const QJsonObject& settings, Loader::Reload reload) {
    QPointer<AutomaticTab> self(this);
    // Not a coroutine itself: what the save needs lives in save's own frame, whatever happens to the views.
    const whatsapp::Save saveChanges = [self](QJsonObject changes) { return save(self, std::move(changes)); };

    auto* body = new QWidget(parent);
    QVBoxLayout* column = scrollingColumn(body);
    column->setSpacing(16);
    // Null or a missing field gives no banner; only a string does.
    const QJsonValue lastError = settings.value(QLatin1String("lastError"));
    if (lastError.isString())
        column->addWidget(errorBanner(lastError.toString(), body));
    if (settings.value(QLatin1String("testMode")).toBool()) {
        QLabel* note = whatsapp::colouredText(
            QStringLiteral("Test server: messages are written to a log instead of being sent."),
            QColor::fromRgba(tokens::warning), body);
        note->setObjectName(QStringLiteral("testModeNote"));
        column->addWidget(note);
    }

    const bool enabled = settings.value(QLatin1String("enabled")).toBool();
    QCheckBox* onOff = whatsapp::makeSwitch(QStringLiteral("WhatsApp messages on"), enabled, body);
    // The clicked signal comes from the user alone. Listening to toggled would make the reset in
    // turnMessages send another PUT.
    connect(onOff, &QCheckBox::clicked, onOff,
            [saveChanges, onOff, enabled](bool on) { turnMessages(saveChanges, onOff, on, enabled); });
    auto* number = new SendingNumber(settings, saveChanges, reload, body);
    column->addWidget(new Section(QStringLiteral("Sending number"), number, onOff, 16, body));

    auto* tiles = new QWidget(body);
    auto* tileColumn = new QVBoxLayout(tiles);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    tileColumn->setSpacing(10);
    tileColumn->addWidget(whatsapp::mutedText(
        QStringLiteral("WhatsApp only allows messages a business starts from templates Meta has approved. On the Tavimo "
                       "number the templates are ready. On your own number, create templates with these names (or "
                       "change the names here) in Meta \u203a WhatsApp Manager \u203a Message templates."),
        tiles));
    // The day count is one value for the whole record, not part of an automation, so it is read
    // once and passed to each tile. A missing value becomes 0 and shows as such in the win-back
    // title.
    const int winbackDays = int(json::id(settings.value(QLatin1String("winbackDays"))).value_or(0));
    for (const QJsonObject& automation : json::objects(settings.value(QLatin1String("automations"))))
        tileColumn->addWidget(new AutoTile(automation, winbackDays, saveChanges, this, tiles));
    column->addWidget(new Section(QStringLiteral("Automatic messages"), tiles, nullptr, 16, body));
    column->addWidget(new Section(QStringLiteral("Recently sent"),
                                  recentMessages(settings.value(QLatin1String("recent")).toArray(), body), nullptr, 16, body));
    // The stretch takes the spare height, so short content stays at the top.
    column->addStretch(1);
    return body;
}

}  // namespace tavimo
