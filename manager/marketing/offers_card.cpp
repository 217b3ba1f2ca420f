/*
 * Draws one offer as a card and turns its buttons into signals. The constructor builds everything
 * from the offer's JSON record: name and state, code and value, a detail text, then usage and
 * actions. The card never changes the offer; each button emits a signal carrying the whole record,
 * and the receiver does the work. Two fields of the record steer it separately: "state" picks the
 * pill's word and colours, and "status" picks the buttons.
 */
#include "manager/marketing/offers_card.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/marketing/offers_text.h"
#include "money/money.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Writes a colour with its transparency for a style sheet, since QColor::name() by default leaves
// the alpha out. Opaque red gives "rgba(255, 0, 0, 1.000)".
QString rgba(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

// A label that ends in "…" when its one line does not fit.
class ElidedLabel : public QLabel {
public:
    // The full text is kept apart from the label's own, which holds only the shortened form. The
    // tooltip and the accessible name always carry the full one. Plain text is forced so that a
    // name containing markup shows as it was written.
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // The Ignored policy makes the layout disregard the text's width, so a long name is
        // shortened instead of widening the card. The minimum of 40 pixels keeps some of it
        // visible.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_full);
        setAccessibleName(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // Always worked out from m_full, not from the current text, so letters cut off in a narrow
        // card come back when it grows. This is also where the label gets its first text.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

}  // namespace

// Works on the record's "state" word. stateTextColour depends on the fallback being exactly the
// outline colour, so a new fallback must be changed in both.
QColor OfferCard::stateColour(const QString& state, const ThemeData& theme) {
    if (state == QLatin1String("live"))
        return QColor::fromRgba(tokens::good);
    if (state == QLatin1String("upcoming"))
        return QColor::fromRgba(tokens::violet);
    if (state == QLatin1String("paused"))
        return QColor::fromRgba(tokens::warning);
    // Expired, ended and any later word of the service's: the theme's outline colour, quieter than the three
    // states a salon acts on.
    return theme.colors.outline;
}

// Compares colours, not words, so a state unknown to this code is handled like an expired one
// without being listed.
QColor OfferCard::stateTextColour(const QString& state, const ThemeData& theme) {
    const QColor colour = stateColour(state, theme);
    // The outline colour is a line's, far too faint for a word (about 1.2 : 1 on the card): the grey states
    // write their label in the theme's muted text colour, on the outline tint.
    return colour == theme.colors.outline ? theme.colors.onSurfaceVariant : colour;
}

QString OfferCard::usageLine(const QJsonObject& offer, const QString& currency) {
    // Starts at zero and is replaced only when parsing succeeds, so an amount that cannot be read
    // still gives a complete line. Only the money format error is swallowed; any other exception
    // passes on.
    Money given(0, currency);
    try {
        given = Money::parse(json::text(offer.value(QLatin1String("discountGiven"))), currency);
    } catch (const MoneyFormatError&) {
    }
    return QStringLiteral("Used ") + json::text(offer.value(QLatin1String("usedCount"))) +
           QStringLiteral("\u00D7 \u00B7 ") + given.format() + QStringLiteral(" given");
}

// The offer is moved into m_offer, so the body must read the member: the parameter is empty-handed
// from then on.
OfferCard::OfferCard(QJsonObject offer, QString currency, QWidget* parent) : QFrame(parent), m_offer(std::move(offer)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("offer-") + json::text(m_offer.value(QLatin1String("code"))));
    // The parent's theme is preferred, with the card itself as the starting point only when it has
    // no parent.
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // Takes the row's stretch, so the name gets whatever width the pill leaves.
    auto* name = new ElidedLabel(json::text(m_offer.value(QLatin1String("name"))), this);
    name->setObjectName(QStringLiteral("offerName"));
    name->setFont(ThemeData::font(TextRole::TitleMedium));
    top->addWidget(name, 1);
    const QString state = json::text(m_offer.value(QLatin1String("state")));
    const QColor colour = stateColour(state, theme);
    auto* pill = new QLabel(Fmt::label(state), this);
    pill->setObjectName(QStringLiteral("offerState"));
    QFont bold = ThemeData::font(TextRole::LabelMedium);
    bold.setPixelSize(12);
    bold.setWeight(QFont::Bold);
    pill->setFont(bold);
    // The tint is the state's colour at 13% opacity, while the text colour is chosen separately.
    // An "expired" offer therefore gets a faint outline tint with muted text, and a "live" one the
    // same green for both.
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 11px; padding: 3px 10px; }")
                            .arg(stateTextColour(state, theme).name(), rgba(tokens::withOpacity(colour, 0.13))));
    top->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(12);
    auto* code = new QLabel(json::text(m_offer.value(QLatin1String("code"))), this);
    code->setObjectName(QStringLiteral("offerCode"));
    code->setTextFormat(Qt::PlainText);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont heavy = ThemeData::font(TextRole::LabelLarge);
    heavy.setWeight(QFont::Black);
    heavy.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    code->setFont(heavy);
    // A single arg() call fills both places marked %1, so the text and the border share the
    // primary colour.
    code->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 8px; padding: 4px 10px; }")
                            .arg(theme.colors.primary.name()));
    middle->addWidget(code);
    auto* value = new QLabel(offerText::value(m_offer, currency), this);
    value->setObjectName(QStringLiteral("offerValue"));
    QFont extra = ThemeData::font(TextRole::TitleMedium);
    extra.setPixelSize(16);
    extra.setWeight(QFont::ExtraBold);
    value->setFont(extra);
    middle->addWidget(value);
    middle->addStretch(1);
    column->addLayout(middle);

    auto* detail = new QLabel(this);
    detail->setObjectName(QStringLiteral("offerDetail"));
    detail->setTextFormat(Qt::PlainText);
    detail->setFont(ThemeData::font(TextRole::BodySmall));
    detail->setProperty("tone", QStringLiteral("muted"));
    detail->setWordWrap(true);
    const QString fullDetail = offerText::detail(m_offer, currency);
    detail->setText(fullDetail);
    detail->setToolTip(fullDetail);
    detail->setAccessibleName(fullDetail);
    // At most two lines: the label is cut to two line heights; the whole line stays in the tooltip.
    detail->setMaximumHeight(QFontMetrics(detail->font()).lineSpacing() * 2 + 2);
    column->addWidget(detail);
    // Takes up the spare height when the card is made taller than its rows, which keeps the action
    // row at the bottom edge.
    column->addStretch(1);

    auto* foot = new QHBoxLayout;
    foot->setSpacing(2);
    auto* usage = new QLabel(usageLine(m_offer, currency), this);
    usage->setObjectName(QStringLiteral("offerUsage"));
    usage->setFont(ThemeData::font(TextRole::BodySmall));
    foot->addWidget(usage, 1);
    // `signal` is a pointer to one of the card's signals. The click handler copies it, because
    // this helper's parameters are gone by the time a button is clicked, while the helper itself
    // may capture by reference as it is only called inside the constructor. The tip is also the
    // button's object name, so rewording it changes the name the button is found by.
    auto action = [&](const QString& icon, const QString& tip, auto signal) {
        auto* button = new QToolButton(this);
        button->setObjectName(tip);
        button->setIcon(Icons::icon(icon, theme.colors.onSurfaceVariant, 20));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, signal] { emit(this->*signal)(m_offer); });
        foot->addWidget(button);
    };
    action(QStringLiteral("share"), QStringLiteral("Share on WhatsApp"), &OfferCard::shareRequested);
    const QString status = json::text(m_offer.value(QLatin1String("status")));
    // An ended offer can only be shared. For the rest, "active" offers Pause and any other status
    // offers Resume. Both emit toggleRequested, so the receiver has to read the status in the
    // record to know which way to switch.
    if (status != QLatin1String("ended")) {
        action(QStringLiteral("edit"), QStringLiteral("Edit"), &OfferCard::editRequested);
        if (status == QLatin1String("active"))
            action(QStringLiteral("pause"), QStringLiteral("Pause"), &OfferCard::toggleRequested);
        else
            action(QStringLiteral("play_arrow"), QStringLiteral("Resume"), &OfferCard::toggleRequested);
        action(QStringLiteral("stop"), QStringLiteral("End offer"), &OfferCard::endRequested);
    }
    column->addLayout(foot);
}

int OfferCard::heightForWidth(int width) const {
    // What the rows need at their natural height; the grid makes the card taller to keep its proportion.
    Q_UNUSED(width);
    // The constructor installs a layout, so the zero only covers a card without one.
    return layout() ? layout()->minimumSize().height() : 0;
}

}  // namespace tavimo
