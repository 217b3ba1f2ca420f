/*
 * Asks for cash amounts and drawer entries in dialogs and hands the answers back to coroutines.
 * askAmount and askEntry each build a form, show it through showDialog and wait; the form ends the
 * dialog itself through DialogHost, with a value from submit or without one from Cancel. Both
 * forms read typed text with parse, but they treat an empty amount differently: the prompt takes
 * it as 0, while an entry is refused by checkEntry. Amounts leave as toApi text.
 */
#include "manager/front_desk/cash/cash_actions.h"

#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/chip.h"
#include "widgets/dialog_host.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/segmented_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo::cash {

namespace {

const QString kRupee = QStringLiteral("INR");
constexpr int kFormWidth = 380;
const QString kAmountHelp = QStringLiteral("Enter the amount, for example 500 (or 0 for an empty drawer).");

// The input hint only suggests a keyboard and rejects nothing, so letters can still arrive and
// parse has to filter them.
void prepareAmountField(FormField* field) {
    field->setPrefix(QStringLiteral("\u20b9 "));
    field->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

QLabel* smallText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ThemeData::font(TextRole::BodySmall));
    label->setProperty("tone", QStringLiteral("muted"));
    return label;
}

// The amount prompt's content: explanation, the field, the live line.
class AmountForm : public QWidget {
public:
    // The prompt is kept because its live callback runs again on later keystrokes. The initial
    // text is set before textChanged is connected, so the first live line comes from the explicit
    // refreshLive at the end.
    AmountForm(AmountPrompt prompt, QWidget* parent) : QWidget(parent), m_prompt(std::move(prompt)) {
        setObjectName(QStringLiteral("amountPrompt"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new DialogFrame(m_prompt.title, this);
        column->addWidget(frame);
        QLabel* explanation = smallText(m_prompt.explanation, frame);
        explanation->setObjectName(QStringLiteral("explanation"));
        frame->body()->addWidget(explanation);
        frame->body()->addSpacing(12);
        m_field = new FormField(m_prompt.label, frame);
        prepareAmountField(m_field);
        m_field->setText(plain(m_prompt.initial));
        frame->body()->addWidget(m_field);
        m_live = new QLabel(frame);
        m_live->setObjectName(QStringLiteral("liveLine"));
        QFont semi = ThemeData::font(TextRole::BodyMedium);
        semi.setWeight(QFont::DemiBold);
        m_live->setFont(semi);
        frame->body()->addWidget(m_live);
        QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
        QPushButton* ok = frame->addButton(m_prompt.button, DialogFrame::Role::Confirm);
        connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
        connect(ok, &QPushButton::clicked, this, [this] { submit(); });
        connect(m_field, &FormField::submitted, this, [this] { submit(); });
        connect(m_field->input(), &QLineEdit::textChanged, this, [this] {
            m_field->setError({});
            refreshLive();
        });
        setFocusProxy(m_field->input());
        refreshLive();
    }

private:
    // Nothing typed counts as 0, as in submit, so the line describes what the button would send.
    // Text that parse refuses, such as "abc", hides the line, and so does a prompt without a live
    // callback.
    void refreshLive() {
        const QString typed = m_field->text().trimmed();
        const std::optional<Money> amount = typed.isEmpty() ? std::optional(Money(0, kRupee)) : parse(typed);
        m_live->setVisible(bool(m_prompt.live) && amount.has_value());
        if (m_prompt.live && amount)
            m_live->setText(m_prompt.live(*amount));
    }
    // An empty field finishes with 0. Text that can't be read keeps the dialog open with the help
    // under the field until the next change clears it.
    void submit() {
        const QString typed = m_field->text().trimmed();
        if (typed.isEmpty()) {
            DialogHost::finish(this, Money(0, kRupee).toApi());
            return;
        }
        if (const std::optional<Money> amount = parse(typed)) {
            DialogHost::finish(this, amount->toApi());
            return;
        }
        m_field->setError(kAmountHelp);
    }

    AmountPrompt m_prompt;
    FormField* m_field = nullptr;
    QLabel* m_live = nullptr;
};

// Suggestions per direction, shown as chips in this order. A click copies the text to the reason
// field, where it can still be changed.
struct Reasons {
    QStringList in{QStringLiteral("Float top-up"), QStringLiteral("Change from bank"), QStringLiteral("Owner added cash")};
    QStringList out{QStringLiteral("Bank deposit"), QStringLiteral("Supplies"), QStringLiteral("Owner took cash"),
                    QStringLiteral("Tips paid")};
};

// The cash in / out dialog's content.
class EntryForm : public QWidget {
public:
    // Without `edit` the form starts as an empty cash in. The closing refresh fills in the hint,
    // the confirm button's text and the chips, so it must come after those widgets are created.
    EntryForm(const Money& expected, const std::optional<QJsonObject>& edit, QWidget* parent)
        : QWidget(parent), m_edit(edit.has_value()), m_limit(expected) {
        setObjectName(QStringLiteral("cashEntry"));
        QString amountText, reasonText;
        if (edit) {
            const QString signedText = edit->value(QLatin1String("amount")).toString();
            Money amount(0, expected.currency());
            try {
                // A missing or empty amount is read as 0, and one that Money can't parse leaves
                // the 0 set above, so the dialog still opens, as a cash in.
                amount = Money::parse(signedText.isEmpty() ? QStringLiteral("0") : signedText, expected.currency());
            } catch (const MoneyFormatError&) {
            }
            m_out = amount.minor() < 0;
            amountText = plain(Money(qAbs(amount.minor()), expected.currency()).toApi());
            reasonText = edit->value(QLatin1String("note")).toString();
            // The expected cash already includes the entry being edited, so its amount is taken
            // back out to get the limit. With 1000 expected and a cash out of 300, the amount is
            // -300 and the limit 1300; with a cash in of 200 it is 800.
            m_limit = expected - amount;
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new DialogFrame(m_edit ? QStringLiteral("Edit entry") : QStringLiteral("Cash in or out"), this);
        column->addWidget(frame);
        QVBoxLayout* body = frame->body();
        m_direction = new SegmentedChoice({{QStringLiteral("in"), QStringLiteral("Cash in"), QStringLiteral("arrow_downward")},
                                           {QStringLiteral("out"), QStringLiteral("Cash out"), QStringLiteral("arrow_upward")}},
                                          m_out ? QStringLiteral("out") : QStringLiteral("in"), frame);
        m_direction->setObjectName(QStringLiteral("direction"));
        body->addWidget(m_direction);
        body->addSpacing(8);
        m_hint = smallText({}, frame);
        m_hint->setObjectName(QStringLiteral("directionHint"));
        body->addWidget(m_hint);
        body->addSpacing(12);
        m_amount = new FormField(QStringLiteral("Amount"), frame);
        prepareAmountField(m_amount);
        m_amount->setText(amountText);
        body->addWidget(m_amount);
        m_reason = new FormField(QStringLiteral("Reason"), frame);
        m_reason->setText(reasonText);
        body->addWidget(m_reason);
        auto* chips = new QWidget(frame);
        chips->setObjectName(QStringLiteral("reasonChips"));
        m_chips = new FlowLayout(chips);
        m_chips->setContentsMargins(0, 4, 0, 0);
        m_chips->setPreferredWidth(kFormWidth);
        body->addWidget(chips);
        m_cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
        m_ok = frame->addButton({}, DialogFrame::Role::Confirm);
        connect(m_cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
        connect(m_ok, &QPushButton::clicked, this, [this] { submit(); });
        connect(m_reason, &FormField::submitted, this, [this] { submit(); });
        connect(m_amount->input(), &QLineEdit::textChanged, this, [this] { m_amount->setError({}); });
        connect(m_reason->input(), &QLineEdit::textChanged, this, [this] { m_reason->setError({}); });
        // Only a cash out is checked against the limit, so an amount error may not hold in the
        // other direction and is cleared. The typed amount and reason stay.
        connect(m_direction, &SegmentedChoice::changed, this, [this](const QString& value) {
            m_out = value == QLatin1String("out");
            m_amount->setError({});
            refresh();
        });
        setFocusProxy(m_amount->input());
        refresh();
    }

private:
    void refresh() {
        m_hint->setText(m_out ? QStringLiteral("Money you take out of the drawer.")
                              : QStringLiteral("Money you add to the drawer."));
        m_ok->setText(m_edit ? QStringLiteral("Save changes")
                             : (m_out ? QStringLiteral("Take out") : QStringLiteral("Add cash")));
        // takeAt hands over the layout item but not the chip, so both are deleted. They can be
        // deleted at once because refresh is not run from a chip's own click.
        while (QLayoutItem* item = m_chips->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const Reasons reasons;
        for (const QString& text : m_out ? reasons.out : reasons.in) {
            auto* chip = new Chip(text, m_chips->parentWidget(), QStringLiteral("reasonChip"), false);
            connect(chip, &QPushButton::clicked, this, [this, text] {
                m_reason->setText(text);
                m_reason->setError({});
            });
            m_chips->addWidget(chip);
            chip->show();
        }
        // The other direction has another number of chips: the dialog grows or shrinks with their rows.
        QWidget* box = m_chips->parentWidget();
        // Measured once the new chips are in the layout; earlier, their rows would be missing from
        // the height.
        box->setMinimumHeight(m_chips->heightForWidth(kFormWidth));
        box->updateGeometry();
    }
    void submit() {
        const EntryErrors errors = checkEntry(m_amount->text(), m_reason->text(), m_out, m_limit);
        m_amount->setError(errors.amount);
        m_reason->setError(errors.reason);
        if (!errors.ok())
            return;
        // parse can be dereferenced here: checkEntry has read the same text and reports an amount
        // error whenever parse gives nothing.
        const Money amount = *parse(m_amount->text());
        JsonBody body;
        // The direction travels in the type and the amount has no minus sign, unlike the signed
        // amount read for an edit: taking out 300 sends pay_out with 300.
        body.insert(QStringLiteral("type"), m_out ? QStringLiteral("pay_out") : QStringLiteral("pay_in"));
        body.insert(QStringLiteral("amount"), amount.toApi());
        body.insert(QStringLiteral("note"), m_reason->text().trimmed());
        DialogHost::finish(this, QVariant::fromValue(body));
    }

    bool m_edit = false;
    bool m_out = false;
    Money m_limit;
    SegmentedChoice* m_direction = nullptr;
    QLabel* m_hint = nullptr;
    FormField* m_amount = nullptr;
    FormField* m_reason = nullptr;
    FlowLayout* m_chips = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace

// Keeps only ASCII digits, dots and commas, so a currency sign, spaces or letters around the
// number don't matter: "Rs 500" becomes "500". Digits of other scripts are dropped too. With
// nothing left there is no amount; otherwise Money decides whether the rest is a number. 0 is a
// valid result, and checkEntry refuses it separately.
std::optional<Money> parse(const QString& typed) {
    QString rest;
    for (const QChar c : typed)
        if (c.isDigit() && c.unicode() < 128)
            rest += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            rest += c;
    if (rest.isEmpty())
        return std::nullopt;
    std::optional<Money> amount = Money::tryParseInput(rest, kRupee);
    if (!amount || amount->minor() < 0)
        return std::nullopt;
    return amount;
}

// Makes the text for an amount field. "500.00" gives "500" and "12.50" stays as it is. "0.00"
// first becomes "0" and then empty, so the decimals must be cut before the check for zero.
QString plain(const std::optional<QString>& amount) {
    if (!amount)
        return {};
    QString text = *amount;
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    if (text == QLatin1String("0"))
        return {};
    return text;
}

// The gap has no sign and the word tells the side: 480 counted against 500 expected is 20 short,
// and 520 is 20 over.
QString balanceLine(const Money& counted, const Money& expected) {
    const int order = counted.compareTo(expected);
    if (order == 0)
        return QStringLiteral("Balanced");
    const Money gap(qAbs(counted.minor() - expected.minor()), kRupee);
    return gap.format() + (order < 0 ? QStringLiteral(" short") : QStringLiteral(" over"));
}

// Adds the sizes whatever their signs: -300 and 200 give 500, not -100. The currency of `b` is not
// looked at, so both must share one.
Money plusAbs(const Money& a, const Money& b) {
    return Money(qAbs(a.minor()) + qAbs(b.minor()), a.currency());
}

// Checks both fields in one pass, so both errors can show together. `limit` counts only for a cash
// out, and an amount equal to it passes: with a limit of 800, 800 is accepted and 801 refused.
// Unreadable text gets the same error as 0.
EntryErrors checkEntry(const QString& amountText, const QString& reason, bool out, const Money& limit) {
    EntryErrors errors;
    const std::optional<Money> amount = parse(amountText);
    if (!amount || amount->minor() == 0) {
        errors.amount = QStringLiteral("Enter an amount above 0, for example 500.");
    } else if (out && amount->compareTo(limit) > 0) {
        // A drawer that should hold nothing (or, after a mistake, less) offers no limit at all, never a
        // negative one.
        const QString most = limit.format();
        errors.amount = limit.minor() <= 0
                            ? QStringLiteral("The drawer should have no cash left. Nothing can be taken out of it.")
                            : QStringLiteral("The drawer should only have ") + most + QStringLiteral(". Take out ") +
                                  most + QStringLiteral(" or less.");
    }
    if (reason.trimmed().size() < 3)
        errors.reason = QStringLiteral("Say what this is for (at least 3 letters).");
    return errors;
}

// The prompt is taken by value, so nothing here depends on the caller's object while the dialog is
// open. Its title is copied before the prompt is moved into the form.
QCoro::Task<std::optional<QString>> askAmount(QWidget* context, AmountPrompt prompt) {
    DialogOptions options;
    options.scrimCloses = true;
    options.width = 360;
    options.title = prompt.title;
    auto* form = new AmountForm(std::move(prompt), context);
    co_return co_await showDialog<QString>(context, form, options);
}

// The form answers with a JsonBody inside a QVariant. No answer and a variant of another kind both
// come back as nullopt, so callers handle a single empty case.
QCoro::Task<std::optional<JsonBody>> askEntry(QWidget* context, Money expected, std::optional<QJsonObject> edit) {
    DialogOptions options;
    options.scrimCloses = true;
    options.width = 380;
    options.title = edit ? QStringLiteral("Edit entry") : QStringLiteral("Cash in or out");
    auto* form = new EntryForm(expected, edit, context);
    std::optional<QVariant> answer = co_await showDialog<QVariant>(context, form, options);
    if (!answer || !answer->canConvert<JsonBody>())
        co_return std::nullopt;
    co_return answer->value<JsonBody>();
}

// The button may be null. Otherwise setParent moves it under the note, which then deletes it along
// with its other children.
Note::Note(const QString& text, QPushButton* button, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("closedNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(QStringLiteral("info"), ThemeScope::of(this).colors.primary, 20));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("noteText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    if (button) {
        button->setParent(this);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

// QFrame's own painting is not called, so no frame line is drawn. Qt paints children after their
// parent, so the icon, text and button lie over the tint.
void Note::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = ThemeScope::of(this).colors.primary;
    tint.setAlphaF(0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace tavimo::cash
