/*
 * Draws one tile per automatic message and the list of recent messages, both from JSON handed in
 * by the tab. A tile keeps its own copy of its automation and reads its texts, request bodies and
 * switch position from that copy, which it never edits. Its switch and dialogs build a small
 * nested body with just the changed field and pass it to the save function. An accepted save
 * rebuilds the tiles while these coroutines are still waiting, so what they need afterwards is
 * copied into their frames or guarded.
 */
#include "manager/marketing/automatic_tiles.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/marketing/whatsapp_views.h"
#include "manager/widgets/form_dialogs.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QToolButton* tileButton(const QString& glyphName, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The colour is fixed when the button is made; a theme change reaches it because the tab then
    // builds its tiles again.
    button->setIcon(Icons::icon(glyphName, ThemeScope::of(parent).colors.onSurfaceVariant, 20));
    button->setToolTip(tip);
    // The button shows only an icon, so the tip also serves as its name for screen readers.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// An absent count (or one that is not a number) is 0.
int countOf(const QJsonObject& counts, const char* key) {
    return json::id(counts.value(QLatin1String(key))).value_or(0);
}

}  // namespace

AutoTile::AutoTile(QJsonObject automation, int winbackDays, whatsapp::Save save, QWidget* dialogs, QWidget* parent)
    : QFrame(parent), m_automation(std::move(automation)), m_save(std::move(save)), m_dialogs(dialogs) {
    setProperty("card", true);
    setObjectName(QStringLiteral("autoTile"));
    const QString event = json::text(m_automation.value(QLatin1String("event")));
    setAccessibleName(title(m_automation, winbackDays));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* heading = whatsapp::wrappedText(title(m_automation, winbackDays), this, TextRole::TitleSmall);
    QFont bold = heading->font();
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(whatsapp::mutedText(templateLine(m_automation), this));
    // An empty line means there is nothing to report, and the label is left out so that it takes
    // no height.
    const QString counts = countsLine(m_automation);
    if (!counts.isEmpty()) {
        QLabel* line = whatsapp::mutedText(counts, this);
        line->setObjectName(QStringLiteral("countsLine"));
        column->addWidget(line);
    }
    row->addLayout(column, 1);
    QToolButton* templateButton = tileButton(QStringLiteral("edit"), QStringLiteral("Template name"), this);
    connect(templateButton, &QToolButton::clicked, this, [this] { chooseTemplate(); });
    row->addWidget(templateButton);
    // Only the win-back message depends on a day count, so the other tiles get no timer button.
    if (event == QLatin1String("winback")) {
        QToolButton* days = tileButton(QStringLiteral("timer"), QStringLiteral("Days without a visit"), this);
        connect(days, &QToolButton::clicked, this, [this] { chooseDays(); });
        row->addWidget(days);
    }
    m_toggle = whatsapp::makeSwitch(heading->text(), m_automation.value(QLatin1String("on")).toBool(), this);
    // The reset in turn() calls setChecked, which emits toggled but not clicked, so it does not
    // start a second save.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) { turn(on); });
    row->addWidget(m_toggle);
}

QString AutoTile::title(const QJsonObject& automation, int winbackDays) {
    // The win-back label is ignored here because the day count has to be part of the sentence.
    if (json::text(automation.value(QLatin1String("event"))) == QLatin1String("winback"))
        return QStringLiteral("We miss you (after %1 days without a visit)").arg(winbackDays);
    return json::text(automation.value(QLatin1String("label")));
}

QString AutoTile::templateLine(const QJsonObject& automation) {
    QStringList variables;
    const QJsonArray list = automation.value(QLatin1String("variables")).toArray();
    // Placeholders count from 1 while the array counts from 0: ["first name", "salon"] becomes
    // "{{1}} first name, {{2}} salon". The number is filled in before the text is appended, so a
    // percent sign in a variable's name is left alone.
    for (int i = 0; i < list.size(); ++i)
        variables << QStringLiteral("{{%1}} ").arg(i + 1) + json::text(list.at(i));
    return QStringLiteral("Template ") + json::text(automation.value(QLatin1String("template"))) + QStringLiteral(" (") +
           json::text(automation.value(QLatin1String("lang"))) + QStringLiteral(") \u00b7 variables: ") +
           variables.join(QStringLiteral(", "));
}

QString AutoTile::countsLine(const QJsonObject& automation) {
    const QJsonObject counts = automation.value(QLatin1String("last30Days")).toObject();
    // Delivered messages are tallied apart from sent ones, so both are added: sent 5, delivered 3
    // and failed 2 read "8 sent, 2 failed".
    const int sent = countOf(counts, "sent") + countOf(counts, "delivered");
    const int failed = countOf(counts, "failed");
    // Failures alone still give a line, such as "0 sent, 2 failed".
    if (sent <= 0 && failed == 0)
        return {};
    QString line = QStringLiteral("Last 30 days: %1 sent").arg(sent);
    if (failed != 0)
        line += QStringLiteral(", %1 failed").arg(failed);
    return line;
}

std::optional<int> AutoTile::readDays(const QString& text) {
    // Allowing one to four digits rules out signs, decimals and blank input, and keeps toInt far
    // from overflow.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,4}$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    const int days = text.toInt();
    // Both ends are allowed: 14 and 365 pass, 13 and 366 do not. "1000" passes the pattern and is
    // stopped here, while "045" is read as 45.
    if (days < 14 || days > 365)
        return std::nullopt;
    return days;
}

// The switch shows the record: only a reload after an accepted change moves it for good.
QCoro::Task<void> AutoTile::turn(bool on) {
    // An accepted change can delete this tile during the wait, so no member may be touched
    // afterwards without asking the guard.
    auto alive = guard(this);
    const QString event = json::text(m_automation.value(QLatin1String("event")));
    // The body names one event and one field, for example {"automations": {"winback": {"on":
    // true}}}, so the other automations are not part of the request.
    const QJsonObject body{{QStringLiteral("automations"), QJsonObject{{event, QJsonObject{{QStringLiteral("on"), on}}}}}};
    co_await m_save(body);
    if (alive)
        m_toggle->setChecked(m_automation.value(QLatin1String("on")).toBool());
}

namespace {

// A free function with its arguments by value, so a save started from the dialog does not depend
// on the tile still existing.
QCoro::Task<void> submitTemplate(whatsapp::Save save, QString event, QString fallback, QString name) {
    // An empty name is a valid answer and means the default template, which is why chooseTemplate
    // turns the required option off.
    const QString chosen = name.isEmpty() ? fallback : name;
    const QJsonObject body{{QStringLiteral("automations"),
                            QJsonObject{{event, QJsonObject{{QStringLiteral("template"), chosen}}}}}};
    co_await save(body);
}

}  // namespace

QCoro::Task<void> AutoTile::chooseTemplate() {
    const QString event = json::text(m_automation.value(QLatin1String("event")));
    const QString fallback = json::text(m_automation.value(QLatin1String("defaultTemplate")));
    // Members are copied before the dialog opens, and nothing after the wait reads the tile, which
    // may be gone by then.
    whatsapp::Save save = m_save;
    AskOptions options;
    options.required = false;
    // Without the view that hosts the dialogs there is nowhere to ask, so the tile does nothing.
    if (!m_dialogs)
        co_return;
    // Every argument named: GCC 12 destroys temporaries of a co_await expression twice.
    const QString label = QStringLiteral("Approved template name (default ") + fallback + QStringLiteral(")");
    const QString title = QStringLiteral("Template for ") + json::text(m_automation.value(QLatin1String("label")));
    // This lambda is deliberately not a coroutine. Captures belong to the lambda object and could
    // vanish during a wait, whereas the arguments given to submitTemplate are copied into its own
    // frame.
    const std::function<QCoro::Task<void>(QString)> submit = [save, event, fallback](QString name) {
        return submitTemplate(save, event, fallback, name);
    };
    co_await askAndSave(m_dialogs, label, submit, title, options);
}

namespace {

QCoro::Task<void> submitDays(whatsapp::Save save, QString text) {
    // The dialog's validate uses the same readDays, so text it accepts gives a number here; 0 is
    // only the value for text that does not parse.
    const QJsonObject body{{QStringLiteral("winbackDays"), AutoTile::readDays(text).value_or(0)}};
    co_await save(body);
}

}  // namespace

QCoro::Task<void> AutoTile::chooseDays() {
    whatsapp::Save save = m_save;
    AskOptions options;
    options.keyboardType = KeyboardType::Number;
    // An empty result means the text is accepted; otherwise the returned sentence is the message
    // for the user.
    options.validate = [](const QString& text) -> std::optional<QString> {
        if (!readDays(text))
            return QStringLiteral("Enter a number of days between 14 and 365.");
        return std::nullopt;
    };
    if (!m_dialogs)
        co_return;
    const QString label = QStringLiteral("Send after how many days without a visit? (14\u2013365)");
    const QString title = QStringLiteral("We miss you");
    const std::function<QCoro::Task<void>(QString)> submit = [save](QString text) {
        return submitDays(save, text);
    };
    co_await askAndSave(m_dialogs, label, submit, title, options);
}

QString recentGlyph(const QString& status) {
    if (status == QLatin1String("sent") || status == QLatin1String("delivered"))
        return QStringLiteral("done_all");
    if (status == QLatin1String("failed"))
        return QStringLiteral("error");
    if (status == QLatin1String("skipped"))
        return QStringLiteral("block");
    // Any other status, including a missing one, gets the clock. Sent and delivered share a glyph
    // above and differ only by colour in recentMessages.
    return QStringLiteral("schedule");
}

QWidget* recentMessages(const QJsonArray& recent, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("recentMessages"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (recent.isEmpty()) {
        column->addWidget(whatsapp::mutedText(QStringLiteral("Nothing sent yet."), box, TextRole::BodyMedium));
        return box;
    }
    const ThemeData& theme = ThemeScope::of(parent);
    for (const QJsonValue& value : recent) {
        const QJsonObject message = value.toObject();
        const QString status = json::text(message.value(QLatin1String("status")));
        // Only the two final outcomes are coloured; sent, skipped and unknown statuses stay in the
        // neutral outline colour.
        const QColor colour = status == QLatin1String("delivered") ? QColor::fromRgba(tokens::good)
                              : status == QLatin1String("failed")  ? QColor::fromRgba(tokens::error)
                                                                   : theme.colors.outline;
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QLabel* mark = whatsapp::glyph(recentGlyph(status), colour, box, 18);
        // The status is drawn as an icon, so its label is given to screen readers as well.
        mark->setAccessibleName(Fmt::label(status));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        const QJsonValue customer = message.value(QLatin1String("customer"));
        // A message whose customer is not a string, such as null, is listed as a test message.
        const QString who = customer.isString() ? customer.toString() : QStringLiteral("Test");
        lines->addWidget(whatsapp::wrappedText(
            who + QStringLiteral(" \u00b7 ") + Fmt::label(json::text(message.value(QLatin1String("event")))), box));
        // The second line holds the status and the time, and a third part with the reason when the
        // record carries an error text.
        QString second = Fmt::label(status) + QStringLiteral(" \u00b7 ") + Fmt::dateTime(message.value(QLatin1String("at")));
        if (message.value(QLatin1String("error")).isString())
            second += QStringLiteral(" \u00b7 ") + message.value(QLatin1String("error")).toString();
        lines->addWidget(whatsapp::mutedText(second, box));
        row->addLayout(lines, 1);
        column->addLayout(row);
    }
    return box;
}

}  // namespace tavimo
