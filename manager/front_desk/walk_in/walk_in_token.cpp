/*
 * Draws what the front desk sees once a walk-in has a token: a gradient header with the token,
 * name and wait, then a QR code of the tracking link with buttons to send or copy the message, and
 * a closing button. The token view builds its whole layout in its constructor from one ticket, and
 * the tracking part is left out when the ticket has no link. The QR widget encodes its text once
 * when it is made, and each repaint reuses that result. Colours, fonts and the corner radius come
 * from the theme, except the white and ink of the QR code and the white header text.
 */
#include "manager/front_desk/walk_in/walk_in_token.h"

#include "manager/widgets/share.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/icons.h"
#include "widgets/qr_code.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// White border around the code, in pixels on each side. The size hint and the painting both use
// it, so the code stays centred: 6 + 128 + 6 gives a widget 140 wide.
constexpr int kQrMargin = 6;

// The gradient header with its top corners rounded like the dialog's card.
class TokenHeader : public QWidget {
public:
    explicit TokenHeader(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // Taken from the theme's dialog radius, so the header's corners keep following the card's
        // if the theme changes.
        const qreal radius = ThemeScope::of(this).radii.dialog;
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + radius);
        // Qt counts angles anticlockwise from three o'clock, so 180 with a sweep of -90 runs
        // clockwise from the left edge to the top. With a radius of 20 it goes from (0, 20) to
        // (20, 0). The second arc starts at 90 and ends on the right edge; the bottom corners stay
        // square to meet the body.
        path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, tokens::brandGradient(r.topLeft(), r.bottomRight()));
    }
};

QLabel* whiteLabel(const QString& text, QFont font, QWidget* parent, qreal opacity = 1.0) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // Names can be typed in by hand; plain text shows something like <b> as written instead of
    // letting QLabel take it as markup.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens::withOpacity(QColor::fromRgba(tokens::white), opacity));
    label->setPalette(palette);
    // HexArgb keeps the alpha in the colour's name. The default format drops it, and the caption
    // asked for at 0.7 would come out fully white.
    label->setStyleSheet(
        QStringLiteral("background: transparent; color: %1;")
            .arg(tokens::withOpacity(QColor::fromRgba(tokens::white), opacity).name(QColor::HexArgb)));
    return label;
}

}  // namespace

WalkInQrView::WalkInQrView(const QString& text, int size, QWidget* parent)
    : QWidget(parent), m_text(text), m_size(size), m_code(QrCode::encode(text)) {
    // Without a code (a link too long for one) the link is still there to send or copy.
    setObjectName(QStringLiteral("trackQr"));
    setAccessibleName(QStringLiteral("QR code of the tracking link"));
    // Needs m_size already set, since the hint is computed from it.
    setFixedSize(sizeHint());
}

QSize WalkInQrView::sizeHint() const {
    return QSize(m_size + 2 * kQrMargin, m_size + 2 * kQrMargin);
}

void WalkInQrView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = ThemeScope::of(this);
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the outline inside the
    // widget and on whole pixels: 140 wide gives edges at 0.5 and 139.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.colors.outline, 1));
    // White in every theme, because scanners need dark modules on a light ground; only the outline
    // follows the theme.
    p.setBrush(QColor::fromRgba(tokens::white));
    p.drawRoundedRect(box, 12, 12);
    if (m_code)
        m_code->paint(p, QRectF(kQrMargin, kQrMargin, m_size, m_size), QColor::fromRgba(tokens::ink));
}

WalkInTokenView::WalkInTokenView(const WalkInTicket& ticket, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("walkInToken"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new TokenHeader(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 24, 24, 24);
    headerColumn->setSpacing(4);
    QFont caption = ThemeData::font(TextRole::LabelLarge);
    caption.setWeight(QFont::ExtraBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    headerColumn->addWidget(whiteLabel(QStringLiteral("TOKEN"), caption, header, 0.7));
    QFont big = ThemeData::font(TextRole::DisplayLarge);
    big.setPointSizeF(56);
    big.setWeight(QFont::ExtraBold);
    QLabel* token = whiteLabel(ticket.token, big, header);
    token->setObjectName(QStringLiteral("token"));
    headerColumn->addWidget(new Entrance(token, 0, header));
    QFont bold = ThemeData::font(TextRole::TitleMedium);
    bold.setWeight(QFont::Bold);
    QLabel* who = whiteLabel(ticket.name + QStringLiteral(" \u00b7 ") + ticket.wait, bold, header);
    who->setObjectName(QStringLiteral("tokenWait"));
    // A long name wraps to another line instead of widening the dialog.
    who->setWordWrap(true);
    headerColumn->addWidget(who);
    column->addWidget(header);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(16);
    // Without a link the whole row is skipped, the send and copy buttons included, leaving the
    // header and the button below.
    if (!ticket.trackUrl.isEmpty()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(14);
        row->addWidget(new WalkInQrView(ticket.trackUrl, 128, this), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout();
        text->setSpacing(6);
        auto* title = new QLabel(QStringLiteral("Live tracking for the customer"), this);
        title->setFont(ThemeData::font(TextRole::TitleSmall));
        text->addWidget(title);
        auto* line = new QLabel(
            QStringLiteral(
                "They scan this or open the link: their place and wait update by themselves. No app needed."),
            this);
        line->setProperty("tone", QStringLiteral("muted"));
        line->setWordWrap(true);
        text->addWidget(line);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(6);
        const QColor iconColour = ThemeScope::of(parent).colors.primary;
        auto* send = new QPushButton(Icons::icon(QStringLiteral("chat"), iconColour, 18),
                                     QStringLiteral("Send on WhatsApp"), this);
        send->setProperty("variant", QStringLiteral("outlined"));
        send->setObjectName(QStringLiteral("sendOnWhatsApp"));
        auto* copy = new QPushButton(Icons::icon(QStringLiteral("content_copy"), iconColour, 18),
                                     QStringLiteral("Copy"), this);
        copy->setProperty("variant", QStringLiteral("outlined"));
        copy->setObjectName(QStringLiteral("copyMessage"));
        // The ticket is only a reference and may be gone by the time a button is clicked, so the
        // handlers capture their own copies of the strings. Passing this as the context ends the
        // connections with the view.
        const QString message = ticket.message;
        const QString phone = ticket.phone;
        connect(send, &QPushButton::clicked, this,
                [this, message, phone] { shareOnWhatsApp(this, message, phone); });
        connect(copy, &QPushButton::clicked, this,
                [this, message] { copyText(this, message, QStringLiteral("Message copied")); });
        buttons->addWidget(send);
        buttons->addWidget(copy);
        buttons->addStretch();
        text->addLayout(buttons);
        text->addStretch();
        // The stretch gives the text column all the spare width; the QR widget has a fixed size.
        row->addLayout(text, 1);
        body->addLayout(row);
    }
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setDefault(true);
    actions->addWidget(m_done);
    body->addLayout(actions);
    column->addLayout(body);
}

}  // namespace tavimo
