/*
 * Builds a vertically centred column: a painted picture, the title, then the message and the
 * action where they were given. EmptyArt paints the circle and icon itself, while the salon
 * drawing is a child widget lying over them. The constructor does all the assembly, and no method
 * here changes the contents later.
 */
#include "widgets/empty_state.h"

#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The 120 × 96 picture: the tinted circle with the icon, and the salon drawing at the top right.
class EmptyArt : public QWidget {
public:
    // The drawing is 26 wide and ends 4 short of the right edge, so its left side is at 120 - 4 -
    // 26 = 90. It belongs to this widget through its parent.
    EmptyArt(const QString& icon, SalonObject object, QWidget* parent) : QWidget(parent), m_icon(icon) {
        setFixedSize(120, 96);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* art = new SalonObjectView(object, 26, QColor::fromRgba(tokens::orange), false, this);
        art->move(120 - 4 - 26, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = ThemeScope::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With radius 44 the circle covers x 16 to 104 and y 4 to 92, inside the fixed 120 × 96.
        // The 40 px icon shares its centre. Colours are read from the theme on each paint.
        const QPointF c(60, 48);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens::withOpacity(theme.colors.primary, 0.08));
        p.drawEllipse(c, 44, 44);
        Icons::paint(p, QRectF(c.x() - 20, c.y() - 20, 40, 40), m_icon, tokens::withOpacity(theme.colors.primary, 0.85));
    }

private:
    QString m_icon;
};

}  // namespace

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& message, QWidget* action,
                       std::optional<SalonObject> object, QWidget* parent)
    : QWidget(parent), m_object(object.value_or(SalonObject::Sparkle)), m_title(new QLabel(title, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(0);
    // This stretch and the one at the end share the spare height equally, which keeps the column
    // centred.
    layout->addStretch();
    layout->addWidget(new EmptyArt(icon, m_object, this), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_title->setFont(ThemeData::font(TextRole::TitleMedium));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    layout->addWidget(m_title);
    // Without a message neither the label nor its gap is made, and m_message stays null.
    if (!message.isEmpty()) {
        layout->addSpacing(8);
        m_message = new QLabel(message, this);
        m_message->setFont(ThemeData::font(TextRole::BodyMedium));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        m_message->setProperty("tone", "muted");
        m_message->setObjectName(QStringLiteral("emptyMessage"));
        layout->addWidget(m_message);
    }
    if (action) {
        layout->addSpacing(16);
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
}

}  // namespace tavimo
