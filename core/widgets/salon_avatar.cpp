/*
 * Shows a round picture for a name: a logo fitted to the circle, or an initial on a gradient while
 * no picture is held. The constructor settles size, colour and shadow, then asks LogoLoader for a
 * ready picture, and starts the coroutine load only when there is none. Both routes hand over
 * fitted under the key from logoVariant, so paintEvent has no scaling left to do and draws m_logo
 * at the origin.
 */
#include "widgets/salon_avatar.h"

#include "widgets/logo_loader.h"

#include "platform/guard.h"
#include "platform/network.h"
#include "platform/plugins.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QCoro/QCoroNetworkReply>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace tavimo {
namespace {

// The circle's picture: the box inside a shadowed avatar's white ring.
QRectF pictureBox(qreal size, bool shadow) {
    // A shadowed avatar of size 40 has a ring of 2, so its picture is the 36 × 36 box at (2, 2);
    // without a shadow it fills the whole 40.
    const qreal ring = shadow ? 0.05 * size : 0;
    return QRectF(0, 0, size, size).adjusted(ring, ring, -ring, -ring);
}

}  // namespace

std::optional<QColor> SalonAvatar::parseColor(const QString& text) {
    // Anchored as a whole: "$" alone would also accept a line break after the digits.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    // The match above leaves six hex digits, so the conversion cannot fail: "#FF8000" gives
    // 0xFF8000, and the OR makes it the opaque 0xFFFF8000.
    return QColor::fromRgb(QRgb(0xFF000000u | text.mid(1).toUInt(nullptr, 16)));
}

QString SalonAvatar::initial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("S");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    // A grapheme may span several code units, such as a letter with a combining accent, so the cut
    // is made at the boundary and not after one QChar.
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

bool SalonAvatar::loadable(const QString& logoUrl) {
    return LogoLoader::loadable(logoUrl);
}

void SalonAvatar::clearCache() { LogoLoader::clearCache(); }

SalonAvatar::SalonAvatar(const QString& name, const QString& logoUrl, const QString& brandColour, qreal size,
                         bool shadow, QWidget* parent)
    : QWidget(parent), m_name(name), m_url(logoUrl.trimmed()), m_size(qMax<qreal>(0, size)), m_shadow(shadow) {
    m_brand = parseColor(brandColour).value_or(QColor::fromRgba(tokens::pink));
    setAccessibleName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    if (m_shadow) {
        auto* effect = new QGraphicsDropShadowEffect(this);
        effect->setColor(tokens::withOpacity(m_brand, 0.28));
        effect->setOffset(0, 0.06 * m_size);
        effect->setBlurRadius(0.25 * m_size);
        setGraphicsEffect(effect);
    }
    if (!loadable(m_url))
        return;
    // A picture that is ready at once is taken here, so the avatar never shows its initial first
    // and m_loading stays false.
    if (auto known = LogoLoader::derived(m_url, logoVariant(), [this](const QImage& logo) { return fitted(logo); })) {
        m_logo = *known;
        return;
    }
    // Set before the call: a QCoro task runs at once up to its first suspension, so load may
    // already have cleared the flag when it returns.
    m_loading = true;
    load(m_url);
}

// The address is taken by value because the coroutine outlives the call; a reference could dangle
// after the wait.
QCoro::Task<> SalonAvatar::load(QString url) {
    auto alive = guard(this);
    const QImage image = co_await LogoLoader::load(url);
    // The widget may be destroyed during the wait, so no member is touched before this check.
    if (!alive)
        co_return;
    m_loading = false;
    m_logo = LogoLoader::derived(url, logoVariant(), image, [this](const QImage& logo) { return fitted(logo); });
    update();
}

// The screen's pixel ratio the avatar's picture is made for (the avatar is not on a screen yet).
qreal SalonAvatar::logoRatio() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qGuiApp->devicePixelRatio() : 1.0;
}

QString SalonAvatar::logoVariant() const {
    // The key names what fitted depends on besides the logo: size 40 with a shadow at ratio 2
    // gives "avatar 40 1 2". Anything more that fitted comes to read belongs here too, or
    // differing avatars would share one picture.
    return QStringLiteral("avatar %1 %2 %3").arg(m_size).arg(m_shadow ? 1 : 0).arg(logoRatio());
}

QImage SalonAvatar::fitted(const QImage& logo) const {
    if (logo.isNull() || m_size <= 0)
        return QImage();
    // The sharpest screen's pixels (the avatar is not on one yet): drawn there 1:1.
    const qreal dpr = logoRatio();
    const int side = qMax(1, qCeil(m_size * dpr));
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // Set before the painter opens, so that the drawing below is in the avatar's own units and not
    // in device pixels.
    out.setDevicePixelRatio(dpr);
    // The logo covers the circle, centred: drawn as the paint drew the whole picture, so the same pixels.
    const QRectF picture = pictureBox(m_size, m_shadow);
    // A 200 × 100 logo in a box of 40 becomes 80 × 40 with its left edge at -20; the clip cuts 20
    // from either side.
    const QSizeF scaled = QSizeF(logo.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(picture.center().x() - scaled.width() / 2, picture.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(picture);
    p.drawImage(target, logo);
    return out;
}

QSize SalonAvatar::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

void SalonAvatar::paintEvent(QPaintEvent*) {
    if (m_size <= 0)
        return;
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, m_size, m_size);
    p.setPen(Qt::NoPen);
    // The full disc comes first: it is what remains visible as the ring, and it lies behind
    // transparent parts of a logo.
    p.setBrush(theme.colors.surface);
    p.drawEllipse(frame);

    const QRectF picture = pictureBox(m_size, m_shadow);
    QPainterPath circle;
    circle.addEllipse(picture);
    p.setClipPath(circle);
    if (!m_logo.isNull()) {
        p.drawImage(QPointF(0, 0), m_logo);  // fitted to the circle already
        return;
    }
    QLinearGradient g(picture.topLeft(), picture.bottomRight());
    g.setColorAt(0, m_brand);
    g.setColorAt(1, tokens::mix(m_brand, QColor::fromRgba(tokens::orange), 0.5));
    p.fillRect(picture, g);
    QFont f = ThemeData::familyFont(ThemeData::headingFamily());
    f.setWeight(QFont::ExtraBold);
    // Size 40 gives 16.8, rounded to 17; the lower bound is there because a font's pixel size must
    // be above zero.
    f.setPixelSize(qMax(1, qRound(0.42 * m_size)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(picture, Qt::AlignCenter, initial(m_name));
}

}  // namespace tavimo
