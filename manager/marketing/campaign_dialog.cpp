/*
 * Collects a campaign's audience, template and sending time, and posts them as one keyed request.
 * Every field change that matters to the widgets ends in refresh(), which redraws them from
 * m_preview, m_sendAt and m_busy. runPreview() asks for the audience count and stores the reply in
 * m_preview together with the audience it belongs to in m_previewed. send() compares that pair
 * with the fields, counts again if they differ, asks for confirmation and then posts. The
 * coroutines can outlive the dialog, so each one checks its guard after a co_await before touching
 * a member.
 */
#include "manager/marketing/campaign_dialog.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/whatsapp_views.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/range_picker.h"
#include "platform/clock.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// These codes are both sent as "segment" and compared in audience() and refresh(), so the list,
// the JSON and the field visibility must keep using the same constants.
const QString kRecent = QStringLiteral("recent");
const QString kInactive = QStringLiteral("inactive");
const QString kTag = QStringLiteral("tag");

}  // namespace

// The first of each pair is the code that goes into the request, the second the label shown; the
// constructor adds them to the drop-down in this order.
const QList<std::pair<QString, QString>>& CampaignDialog::segments() {
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("all"), QStringLiteral("All customers who agreed to offers")},
        {kRecent, QStringLiteral("Customers who visited recently")},
        {kInactive, QStringLiteral("Customers who stopped coming")},
        {QStringLiteral("vip"), QStringLiteral("VIP customers")},
        {QStringLiteral("members"), QStringLiteral("Members (active membership)")},
        {QStringLiteral("birthday_month"), QStringLiteral("Birthdays this month")},
        {kTag, QStringLiteral("Customers with a tag")},
    };
    return list;
}

// Only the keys that the segment uses are written. Text left in a hidden field therefore cannot
// change the object, and two audiences compare equal when they mean the same question.
QJsonObject CampaignDialog::audience(const QString& segment, const QString& daysText, const QString& tagText,
                                     std::optional<qint64> branchId) {
    QJsonObject out{{QStringLiteral("segment"), segment}};
    if (segment == kRecent || segment == kInactive) {
        // Nine digits at most, because 999999999 still fits in an int. "30" gives 30, while "",
        // "-5", "12a" and a ten-digit number all give 60.
        static const QRegularExpression whole(QStringLiteral("^[0-9]{1,9}$"));
        const QString days = daysText.trimmed();
        out.insert(QStringLiteral("days"), whole.match(days).hasMatch() ? days.toInt() : 60);
    }
    if (segment == kTag)
        out.insert(QStringLiteral("tag"), tagText.trimmed());
    // QJsonValue stores this as a double, which is exact for whole ids up to 2^53.
    if (branchId)
        out.insert(QStringLiteral("branchId"), double(*branchId));
    return out;
}

// The variant holds either the array to send or the problem to show. "20% off" and "" give ["20%
// off"], two blanks give an empty array, and "" with "till Sunday" gives the problem text.
std::variant<QJsonArray, QString> CampaignDialog::params(const QString& second, const QString& third) {
    const QString two = second.trimmed(), three = third.trimmed();
    // The array carries no variable numbers, only positions, so a lone third text would land in
    // the second one's slot.
    if (two.isEmpty() && !three.isEmpty())
        return QStringLiteral("Fill {{2}} first: {{3}} comes after it.");
    QJsonArray out;
    if (!two.isEmpty())
        out.append(two);
    if (!three.isEmpty())
        out.append(three);
    return out;
}

// A count that json::id cannot give is shown as 0, and the bracketed names are left out altogether
// when the sample is empty.
QString CampaignDialog::previewText(const QJsonObject& preview) {
    QString text = QString::number(json::id(preview.value(QLatin1String("recipients"))).value_or(0)) +
                   QStringLiteral(" customers will get it");
    QStringList sample;
    for (const QJsonValue& name : preview.value(QLatin1String("sample")).toArray())
        sample << json::text(name);
    if (!sample.isEmpty())
        text += QStringLiteral(" (") + sample.join(QStringLiteral(", ")) + QStringLiteral("\u2026)");
    return text + QStringLiteral(". ") +
           QString::number(json::id(preview.value(QLatin1String("withoutMarketingConsent"))).value_or(0)) +
           QStringLiteral(" customers have not agreed to offers and are left out.");
}

QString CampaignDialog::confirmText(std::optional<qint64> recipients) {
    return (recipients ? QString::number(*recipients) : QStringLiteral("Your")) +
           QStringLiteral(" customers will get this WhatsApp message.");
}

// Builds the widgets from top to bottom and calls refresh() only at the end, because refresh()
// uses nearly all of them without null checks.
CampaignDialog::CampaignDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("campaignDialog"));
    m_state = &ManagerScope::read(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_frame = new DialogFrame(QStringLiteral("New WhatsApp campaign"), this);
    column->addWidget(m_frame);
    QVBoxLayout* body = m_frame->body();

    m_name = new FormField(QStringLiteral("Campaign name (only you see it)"), m_frame);
    body->addWidget(m_name);
    m_segment = new FormDropDown(QStringLiteral("Send to"), m_frame);
    for (const auto& [code, label] : segments())
        m_segment->addItem(code, label);
    // Set before the changed handler is connected: that handler runs refresh(), which would use
    // m_days and m_tag while they are still null.
    m_segment->setValue(QStringLiteral("all"));
    connect(m_segment, &FormDropDown::changed, this, [this] {
        refresh();
        runPreview();
    });
    body->addWidget(m_segment);
    m_days = new FormField(QStringLiteral("No visit in the last \u2026 days"), m_frame);
    m_days->setText(QStringLiteral("60"));
    m_days->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Typing alone does not ask for a count; only submitting the field does. send() covers text
    // that was typed but not submitted.
    connect(m_days, &FormField::submitted, this, [this] { runPreview(); });
    body->addWidget(m_days);
    m_tag = new FormField(QStringLiteral("Tag (e.g. bridal)"), m_frame);
    connect(m_tag, &FormField::submitted, this, [this] { runPreview(); });
    body->addWidget(m_tag);
    // With a single branch the choice would mean nothing, so m_branchOnly stays null and later
    // code has to check it before use.
    if (m_state && m_state->branches().size() > 1) {
        const std::optional<QJsonObject> branch = m_state->branch();
        const QString name = branch ? json::text(branch->value(QLatin1String("name"))) : QString();
        m_branchOnly = new QCheckBox(QStringLiteral("Only customers of ") + (name.isEmpty() ? QStringLiteral("this branch") : name),
                                     m_frame);
        connect(m_branchOnly, &QCheckBox::toggled, this, [this] { runPreview(); });
        body->addWidget(m_branchOnly);
    }
    m_previewBox = whatsapp::wrappedText({}, m_frame);
    m_previewBox->setObjectName(QStringLiteral("campaignPreview"));
    const ThemeData& theme = ThemeScope::of(parent);
    m_previewBox->setStyleSheet(QStringLiteral("QLabel#campaignPreview { background-color: %1; color: %2; border-radius: 12px; "
                                               "padding: 10px 12px; }")
                                    .arg(theme.colors.primaryContainer.name(QColor::HexArgb),
                                         theme.colors.onPrimaryContainer.name(QColor::HexArgb)));
    body->addWidget(m_previewBox);
    m_template = new FormField(QStringLiteral("Approved template name (e.g. festival_offer)"), m_frame);
    body->addWidget(m_template);
    body->addWidget(whatsapp::mutedText(
        QStringLiteral("{{1}} in the template is the customer's first name. Fill the other variables:"), m_frame));
    m_second = new FormField(QStringLiteral("{{2}} (e.g. 20% off hair spa)"), m_frame);
    body->addWidget(m_second);
    m_third = new FormField(QStringLiteral("{{3}} (optional, e.g. till Sunday)"), m_frame);
    body->addWidget(m_third);
    auto* when = new QHBoxLayout;
    when->setSpacing(8);
    m_when = whatsapp::wrappedText({}, m_frame);
    m_when->setObjectName(QStringLiteral("sendWhen"));
    when->addWidget(m_when, 1);
    QPushButton* pick = whatsapp::glyphButton(QStringLiteral("Schedule"), QStringLiteral("schedule"), QStringLiteral("text"), m_frame);
    connect(pick, &QPushButton::clicked, this, [this] { schedule(); });
    when->addWidget(pick);
    m_sendNow = whatsapp::glyphButton(QStringLiteral("Send now instead"), QStringLiteral("send"), QStringLiteral("text"), m_frame);
    // Clearing m_sendAt is the whole switch back to sending at once; refresh() then hides this
    // button and restores the wording of the others.
    connect(m_sendNow, &QPushButton::clicked, this, [this] {
        m_sendAt.reset();
        refresh();
    });
    when->addWidget(m_sendNow);
    body->addLayout(when);

    QPushButton* cancel = m_frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    m_send = m_frame->addButton(QStringLiteral("Send campaign"), DialogFrame::Role::Confirm);
    m_send->setObjectName(QStringLiteral("sendCampaign"));
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    setFocusProxy(m_name->input());
    refresh();
    // The first count once the dialog shows.
    QMetaObject::invokeMethod(this, [this] { runPreview(); }, Qt::QueuedConnection);
}

// The result is true only when send() finishes the dialog with true. A dialog closed without a
// result gives an empty optional, which reads as false.
QCoro::Task<bool> CampaignDialog::open(QWidget* context) {
    DialogOptions options;
    options.width = 560;
    options.title = QStringLiteral("New WhatsApp campaign");
    const std::optional<bool> made = co_await showDialog<bool>(context, new CampaignDialog(context), options);
    co_return made.value_or(false);
}

// Reads the fields and the current branch afresh at each call. If the manager switches branch
// while the box is ticked, the result no longer equals m_previewed and send() counts again.
QJsonObject CampaignDialog::currentAudience() const {
    std::optional<qint64> branch;
    if (m_branchOnly && m_branchOnly->isChecked() && m_state)
        branch = m_state->branchId();
    return audience(m_segment->value().toString(), m_days->text(), m_tag->text(), branch);
}

// Safe to call repeatedly: it changes no dialog state, only what the widgets show.
void CampaignDialog::refresh() {
    const QString segment = m_segment->value().toString();
    m_days->setVisible(segment == kRecent || segment == kInactive);
    // One field serves two opposite questions, so its label and accessible name must change with
    // the segment: 60 means "visited within 60 days" for one and "not seen for 60 days" for the
    // other.
    m_days->labelView()->setText(segment == kRecent ? QStringLiteral("Visited in the last \u2026 days")
                                                    : QStringLiteral("No visit in the last \u2026 days"));
    m_days->input()->setAccessibleName(m_days->labelView()->text());
    m_tag->setVisible(segment == kTag);
    m_previewBox->setVisible(m_preview.has_value());
    if (m_preview)
        m_previewBox->setText(previewText(*m_preview));
    // Goes through Fmt::toApi first, so the time shown comes from the same text that send() puts
    // in "sendAt".
    m_when->setText(m_sendAt ? QStringLiteral("Send on ") + Fmt::dateTime(Fmt::toApi(*m_sendAt))
                             : QStringLiteral("Send now"));
    m_sendNow->setVisible(m_sendAt.has_value());
    m_send->setText(m_sendAt ? QStringLiteral("Schedule campaign") : QStringLiteral("Send campaign"));
    m_send->setEnabled(!m_busy);
}

// Returns true when the service answered, even if that answer was dropped as outdated, so a caller
// that needs the count must still compare m_previewed with the current audience.
QCoro::Task<bool> CampaignDialog::runPreview() {
    auto alive = guard(this);
    QPointer<ManagerState> state = m_state;
    if (!state)
        co_return false;
    // Taken before the request leaves, since the fields may be edited while it is under way and
    // m_previewed must hold what was really asked.
    const QJsonObject asked = currentAudience();
    // With questions 1 and 2 both under way m_previewAsked is 2, so a late answer to question 1
    // finds its ticket outdated and is ignored.
    const quint64 ticket = ++m_previewAsked;
    try {
        const QJsonObject question{{QStringLiteral("audience"), asked}};
        const QString path = state->b() + QStringLiteral("/campaigns/preview");
        const QJsonObject reply = co_await state->api().post(path, question);
        if (!alive)
            co_return false;
        // An answer to an older question is not the count of what the dialog shows now.
        if (ticket == m_previewAsked) {
            // These two are set together; send() relies on m_previewed describing exactly the
            // audience that m_preview counted.
            m_preview = reply;
            m_previewed = asked;
            refresh();
        }
        co_return true;
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
    co_return false;
}

// Date and time are picked one after the other, and m_sendAt is written only when both are chosen.
// Cancelling either picker keeps the earlier choice.
QCoro::Task<void> CampaignDialog::schedule() {
    auto alive = guard(this);
    const QDate today = Clock::now().date();
    // The last day passed to the picker is 60 days on: from 1 March that is 30 April.
    const QDate last = Clock::now().addDays(60).date();
    const std::optional<QDate> day = co_await pickDate(this, today, today, last);
    if (!alive || !day)
        co_return;
    const TimeSlots offered;
    const QTime ten(10, 0);
    const std::optional<QTime> at = co_await pickTime(this, ten, offered);
    if (!alive || !at)
        co_return;
    m_sendAt = QDateTime(*day, *at);
    refresh();
}

// Checks the variables, brings the count up to date, asks, then posts. A stop at any step before
// the post leaves the dialog open with its fields as they are.
QCoro::Task<void> CampaignDialog::send() {
    if (m_busy)
        co_return;
    auto alive = guard(this);
    const std::variant<QJsonArray, QString> variables = params(m_second->text(), m_third->text());
    if (const QString* problem = std::get_if<QString>(&variables)) {
        m_third->setError(*problem);
        co_return;
    }
    // Removes the message of an earlier press once the variables are in order.
    m_third->setError({});
    // Days or a tag typed without Enter: count the audience that will get it before asking.
    if (!m_preview || currentAudience() != m_previewed) {
        const bool counted = co_await runPreview();
        if (!alive)
            co_return;
        // Without a fresh count the old number would be for another audience, so it is dropped and
        // the confirmation says "Your customers" instead.
        if (!counted)
            m_preview.reset();
    }
    // Compared once more, because the fields may have changed while the count was under way; a
    // count is quoted only for the audience it belongs to.
    std::optional<qint64> count;
    if (m_preview && currentAudience() == m_previewed)
        count = json::id(m_preview->value(QLatin1String("recipients")));
    const bool scheduled = m_sendAt.has_value();
    const QString title = scheduled ? QStringLiteral("Schedule it?") : QStringLiteral("Send now?");
    const QString yesLabel = scheduled ? QStringLiteral("Schedule") : QStringLiteral("Send");
    const QString message = confirmText(count);
    const bool yes = co_await confirm(this, title, message, yesLabel);
    if (!alive || !yes)
        co_return;
    // Read again here because the state object may have gone while the confirmation was open.
    QPointer<ManagerState> state = m_state;
    if (!state)
        co_return;
    QJsonObject body{{QStringLiteral("name"), m_name->text().trimmed()},
                     {QStringLiteral("template"), m_template->text().trimmed()},
                     {QStringLiteral("lang"), QStringLiteral("en")},
                     {QStringLiteral("params"), std::get<QJsonArray>(variables)},
                     {QStringLiteral("audience"), currentAudience()}};
    // Left out for sending at once, so the key's presence is what marks a scheduled campaign in
    // the request.
    if (m_sendAt)
        body.insert(QStringLiteral("sendAt"), Fmt::toApi(*m_sendAt));
    // From here until the post fails the button is disabled through refresh(), and the check at
    // the top of send() turns away further calls.
    m_busy = true;
    refresh();
    // The same key again only after a press that had no clear outcome: that is the same campaign.
    const std::shared_ptr<RequestKey> key = m_key;
    try {
        const QString path = state->b() + QStringLiteral("/campaigns");
        // The body and the shared key live in this coroutine's frame, so closing the dialog during
        // the post does not destroy them.
        co_await postKeyed(state->api(), path, body, key);
        // Hands true to open(), which makes the tab load its list again. m_busy stays set because
        // the dialog is done.
        if (alive)
            DialogHost::finish(this, true);
        co_return;
    } catch (...) {
        if (alive)
            showError(this, std::current_exception());
    }
    // Reached only after a failed post: the button works again and the fields keep their values
    // for another try.
    if (alive) {
        m_busy = false;
        refresh();
    }
}

}  // namespace tavimo
