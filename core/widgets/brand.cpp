#include "widgets/brand.h"

#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/assets.h"
#include "widgets/brand_mark.h"
#include "widgets/icons.h"
#include "widgets/motion_clock.h"
#include "widgets/paint_util.h"

#include <QConicalGradient>
#include <QEnterEvent>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QGraphicsEffect>
#include <QVBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QtMath>
#include <cstring>
#include <functional>

namespace tavimo {
namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }

// The scaled copy of a brand picture kept on disk between runs: its pixels as they are in memory, so the
// next start reads a few kilobytes instead of decoding the 512 px PNG (and asking Qt's image plug-ins about
// it). It names the original's size and time, so a changed picture is scaled again. Anything unreadable
// is ignored and made again.
struct ScaledCopy {
    static constexpr quint32 magic = 0x54564d4b;  // "TVMK"
    static constexpr quint32 version = 1;

    static QString path(const QString& fileName, int px) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        return folder.isEmpty() ? QString()
                                : folder + QStringLiteral("/brand/%1-%2.argb").arg(fileName).arg(px);
    }

    static QImage read(const QString& path, const QFileInfo& original, int px) {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.read(qint64(px) * px * 4 + 64);
        QDataStream in(bytes);
        quint32 m = 0, v = 0, side = 0;
        qint64 size = 0, modified = 0;
        in >> m >> v >> side >> size >> modified;
        const qsizetype header = 4 + 4 + 4 + 8 + 8;
        if (in.status() != QDataStream::Ok || m != magic || v != version || side != quint32(px) ||
            size != original.size() || modified != original.lastModified().toMSecsSinceEpoch() ||
            bytes.size() != header + qsizetype(px) * px * 4)
            return {};
        QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
        std::memcpy(image.bits(), bytes.constData() + header, size_t(px) * px * 4);
        return image;
    }

    static void write(const QString& path, const QFileInfo& original, const QImage& scaled) {
        if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
            return;
        const QImage image = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QSaveFile file(path);  // never half a copy for the next start to read
        if (!file.open(QIODevice::WriteOnly))
            return;
        QDataStream out(&file);
        out << magic << version << quint32(image.width()) << qint64(original.size())
            << qint64(original.lastModified().toMSecsSinceEpoch());
        for (int y = 0; y < image.height(); ++y)
            out.writeRawData(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
        file.commit();
    }
};

// A brand picture scaled to `px` device pixels square, made once per file and size from the original
// (512 px, 1 MB once decoded): only the scaled copies stay in memory. A null picture when the file is
// missing or unreadable.
const QPixmap& brandPicture(const QString& fileName, int px) {
    static QHash<QString, QPixmap> cache;
    const QString path = brandFile(fileName);
    const QString key = path + QLatin1Char('@') + QString::number(px);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPixmap pm;
        const QFileInfo original(path);
        if (!path.isEmpty() && original.exists()) {
            const QString copyPath = ScaledCopy::path(fileName, px);
            QImage scaled = ScaledCopy::read(copyPath, original, px);
            if (scaled.isNull()) {
                // The brand pictures are PNGs: read by Qt's own reader, without asking every image format
                // plug-in first whether it wants the file, which loads them all (and their libraries).
                QImageReader reader(path, "png");
                reader.setAutoDetectImageFormat(false);
                const QImage decoded = reader.read();
                if (decoded.width() > px) {
                    scaled = decoded.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    ScaledCopy::write(copyPath, original, scaled);
                } else {
                    scaled = decoded;  // drawn larger than the original: from the original itself
                }
            }
            pm = QPixmap::fromImage(scaled);
        }
        // The sizes a mark is drawn at are few (the loader's pulse spans two of the steps below); a cache
        // that still grows past them is emptied rather than kept without end.
        if (cache.size() >= 32)
            cache.clear();
        it = cache.insert(key, pm);
    }
    return *it;
}

// The picture size for a mark covering `side` device pixels: the next step of 8 px up, so a mark that
// changes size by a little (the loader's pulse) keeps its picture, scaled down by at most a few pixels.
int pictureSide(qreal side) { return qBound(8, (qCeil(side) + 7) / 8 * 8, 1024); }

}  // namespace

void setPixelSizeF(QFont& font, qreal px) { font.setPointSizeF(qMax<qreal>(0.5, px) * 72.0 / 96.0); }

// ---- TavimoLogo ----

TavimoLogo::TavimoLogo(qreal size, bool white, QWidget* parent) : QWidget(parent), m_size(qMax<qreal>(0, size)), m_white(white) {
    setAccessibleName(QStringLiteral("Tavimo"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize TavimoLogo::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

QString TavimoLogo::fileName() const {
    if (m_white)
        return QStringLiteral("mark_white.png");
    return ThemeScope::of(this).isDark() ? QStringLiteral("mark_dark.png") : QStringLiteral("mark.png");
}

void TavimoLogo::paintMark(QPainter& painter, const QRectF& rect, bool white, bool dark) {
    const QString file = white ? QStringLiteral("mark_white.png")
                               : (dark ? QStringLiteral("mark_dark.png") : QStringLiteral("mark.png"));
    const QRectF onDevice = painter.deviceTransform().mapRect(rect);
    const QPixmap& pm = brandPicture(file, pictureSide(qMax(onDevice.width(), onDevice.height())));
    if (pm.isNull()) {
        paintTavimoMark(painter, rect, white ? MarkStyle::White : (dark ? MarkStyle::Dark : MarkStyle::Light));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect, pm, QRectF(pm.rect()));
    painter.restore();
}

void TavimoLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMark(p, QRectF(0, 0, m_size, m_size), m_white, ThemeScope::of(this).isDark());
}

// ---- TavimoWordmark ----

TavimoWordmark::TavimoWordmark(qreal size, const QString& subtitle, bool light, QWidget* parent)
    : QWidget(parent), m_size(qMax<qreal>(1, size)), m_subtitle(subtitle), m_light(light) {
    setAccessibleName(QStringLiteral("Tavimo ") + subtitle);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont TavimoWordmark::nameFont() const {
    QFont f = ThemeData::familyFont(ThemeData::headingFamily());
    f.setWeight(QFont::ExtraBold);
    setPixelSizeF(f, 0.92 * m_size);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.08 * m_size);
    return f;
}

QFont TavimoWordmark::subtitleFont() const {
    QFont f = ThemeData::familyFont(ThemeData::bodyFamily());
    f.setWeight(QFont::Bold);
    setPixelSizeF(f, 0.36 * m_size);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.06 * m_size);
    return f;
}

QSize TavimoWordmark::sizeHint() const {
    const QFontMetricsF name(nameFont());
    const QFontMetricsF sub(subtitleFont());
    const qreal textWidth = qMax(name.horizontalAdvance(QStringLiteral("TAVIMO")),
                                 sub.horizontalAdvance(m_subtitle.toUpper()));
    const qreal textHeight = 1.05 * 0.92 * m_size + sub.height();
    const qreal mark = 1.45 * m_size;
    return QSize(qCeil(mark + 0.42 * m_size + textWidth + 1), qCeil(qMax(mark, textHeight)));
}

void TavimoWordmark::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal mark = 1.45 * m_size;
    const qreal h = height();
    TavimoLogo::paintMark(p, QRectF(0, (h - mark) / 2, mark, mark), false, theme.isDark());

    const QFont nf = nameFont();
    const QFont sf = subtitleFont();
    const QFontMetricsF name(nf);
    const QFontMetricsF sub(sf);
    const qreal nameLine = 1.05 * 0.92 * m_size;
    const qreal column = nameLine + sub.height();
    const qreal x = mark + 0.42 * m_size;
    qreal y = (h - column) / 2;
    p.setFont(nf);
    p.setPen(m_light ? QColor(Qt::white) : theme.colors.onSurface);
    // Centre the glyphs in their 1.05 line box.
    p.drawText(QPointF(x, y + (nameLine - name.height()) / 2 + name.ascent()), QStringLiteral("TAVIMO"));
    y += nameLine;
    p.setFont(sf);
    p.setPen(m_light ? QColor(255, 255, 255, qRound(255 * 0.7)) : theme.colors.onSurfaceVariant);
    p.drawText(QPointF(x, y + sub.ascent()), m_subtitle.toUpper());
}

// ---- TavimoLoader ----

TavimoLoader::TavimoLoader(qreal size, QWidget* parent)
    : QWidget(parent), m_size(qMax<qreal>(0, size)), m_clock(new MotionClock(this, 1400, true, this)) {
    setAccessibleName(QStringLiteral("Loading"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(m_clock, &MotionClock::ticked, this, qOverload<>(&QWidget::update));
}

// Room around the loader's box for the scissors that stick out above and to the right.
QSize TavimoLoader::sizeHint() const {
    const int side = qCeil(m_size * 1.6);
    return QSize(side, side);
}

void TavimoLoader::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!ReduceMotion::enabled() && !m_clock->isRunning())
        m_clock->start();
}

void TavimoLoader::paintFrame(QPainter& p, const QRectF& box, qreal t, const QColor& track, bool dark) {
    const qreal size = box.width();
    if (size <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();

    // 1. The ring: the track, then a turning 225° arc on the brand sweep.
    const qreal stroke = 0.06 * size;
    const QRectF ring = box.adjusted(2, 2, -2, -2);
    p.setPen(QPen(track, stroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.save();
    p.translate(centre);
    p.rotate(t * 360.0);
    p.translate(-centre);
    // Qt's conical gradient runs counter-clockwise from its angle; the arc runs clockwise from 0°, so the
    // stops are laid out backwards from 1.
    QConicalGradient sweep(centre, 0);
    QColor clear = rgb(tokens::gradientStart);
    clear.setAlpha(0);
    sweep.setColorAt(0.0, clear);
    sweep.setColorAt(1.0 - 0.625 * 1.0, rgb(tokens::gradientEnd));
    sweep.setColorAt(1.0 - 0.625 * 0.6, rgb(tokens::gradientMid));
    sweep.setColorAt(1.0 - 0.625 * 0.25, rgb(tokens::gradientStart));
    sweep.setColorAt(1.0, clear);
    p.setPen(QPen(QBrush(sweep), stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 0, -225 * 16);
    p.restore();

    // 2. The mark, pulsing twice per turn.
    const qreal scale = 0.92 + 0.08 * qAbs(qSin(2 * M_PI * t));
    const qreal logo = 0.66 * size * scale;
    TavimoLogo::paintMark(p, QRectF(centre.x() - logo / 2, centre.y() - logo / 2, logo, logo), false, dark);

    // 3. The scissors, snipping four times per turn.
    const qreal w = 0.32 * size;
    const qreal h = 0.5 * size;
    const QRectF sbox(box.right() + 0.16 * size - w, box.top() - 0.12 * size, w, h);
    const qreal o = qAbs(qSin(4 * M_PI * t));
    p.save();
    p.translate(sbox.center());
    p.rotate(qRadiansToDegrees(0.6));
    p.translate(-w / 2, -h / 2);
    p.translate(w / 2, 0.55 * h);
    p.scale(h / 44, h / 44);
    p.setPen(QPen(rgb(tokens::gradientMid), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int s : {-1, 1}) {
        const qreal turn = qRadiansToDegrees(s * (0.12 + 0.22 * o));
        p.rotate(turn);
        p.drawLine(QPointF(0, 4), QPointF(0, -22));
        p.drawEllipse(QPointF(-6.0 * s, 11), 4.5, 4.5);
        p.rotate(-turn);
    }
    p.restore();
    p.restore();
}

void TavimoLoader::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintFrame(p, box, m_clock->value(), theme.colors.surfaceContainerHigh, theme.isDark());
}

// ---- TavimoSpinner ----

TavimoSpinner::TavimoSpinner(qreal size, std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), m_size(qMax<qreal>(0, size)), m_colour(colour), m_clock(new MotionClock(this, 900, true, this)) {
    setAccessibleName(QStringLiteral("Loading"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    connect(m_clock, &MotionClock::ticked, this, qOverload<>(&QWidget::update));
}

QSize TavimoSpinner::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

void TavimoSpinner::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!ReduceMotion::enabled() && !m_clock->isRunning())
        m_clock->start();
}

void TavimoSpinner::paintFrame(QPainter& p, const QRectF& box, qreal t, std::optional<QColor> colour) {
    if (box.width() <= 0)
        return;
    const qreal s = strokeWidth(box.width());
    const QRectF arc = box.adjusted(s / 2, s / 2, -s / 2, -s / 2);
    const QPointF centre = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    p.rotate(t * 360.0);
    p.translate(-centre);
    QBrush brush;
    if (colour) {
        brush = *colour;
    } else {
        QConicalGradient sweep(centre, 0);
        QColor clear = rgb(tokens::gradientStart);
        clear.setAlpha(0);
        sweep.setColorAt(0.0, clear);
        sweep.setColorAt(1.0 - 0.75 * 1.0, rgb(tokens::gradientEnd));
        sweep.setColorAt(1.0 - 0.75 * 0.5, rgb(tokens::gradientStart));
        sweep.setColorAt(1.0, clear);
        brush = sweep;
    }
    p.setPen(QPen(brush, s, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(arc, 0, -270 * 16);
    p.restore();
}

void TavimoSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, QRectF(0, 0, m_size, m_size), m_clock->value(), m_colour);
}

// ---- GradientButton ----

namespace {
// Room kept around the body for its shadow (8 px down, blur 18).
constexpr int kShadowSide = 16;
constexpr int kShadowTop = 6;
constexpr int kShadowBottom = 24;
}  // namespace

GradientButton::GradientButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_sheen(new MotionClock(this, 900, false, this)), m_press(new QVariantAnimation(this)),
      m_spinner(new TavimoSpinner(20, QColor(Qt::white), this)) {
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_spinner->hide();
    m_press->setDuration(160);
    m_press->setEasingCurve(QEasingCurve::Linear);
    connect(m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toReal();
        update();
    });
    connect(m_sheen, &MotionClock::ticked, this, qOverload<>(&QWidget::update));
    updateCursor();
}

void GradientButton::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    setEnabled(!loading);
    if (loading) {
        m_sheen->stop();
        m_sheen->setValue(0);
        animatePress(false);
    }
    m_spinner->setVisible(loading);
    updateCursor();
    update();
}

void GradientButton::setIconName(const QString& name) {
    m_iconName = name;
    updateGeometry();
    update();
}

void GradientButton::setExpand(bool expand) {
    m_expand = expand;
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void GradientButton::setButtonHeight(int height) {
    m_height = qMax(24, height);
    updateGeometry();
    update();
}

bool GradientButton::sheenRunning() const { return m_sheen->isRunning(); }

static QFont labelFont() {
    QFont f = ThemeData::familyFont(ThemeData::bodyFamily());
    f.setWeight(QFont::ExtraBold);
    setPixelSizeF(f, 15.5);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

QSize GradientButton::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    qreal content = fm.horizontalAdvance(text());
    if (!m_iconName.isEmpty())
        content += 20 + 8;
    return QSize(qCeil(content + 48 + 2 * kShadowSide), m_height + kShadowTop + kShadowBottom);
}

QSize GradientButton::minimumSizeHint() const { return QSize(48 + 20 + 2 * kShadowSide, m_height + kShadowTop + kShadowBottom); }

QRectF GradientButton::bodyRect() const {
    return QRectF(kShadowSide, kShadowTop, width() - 2 * kShadowSide, m_height);
}

void GradientButton::resizeEvent(QResizeEvent* e) {
    QAbstractButton::resizeEvent(e);
    const QRectF body = bodyRect();
    m_spinner->move(qRound(body.center().x() - 10), qRound(body.center().y() - 10));
}

bool GradientButton::hitButton(const QPoint& pos) const { return bodyRect().contains(pos); }

void GradientButton::updateCursor() { setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor); }

void GradientButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        updateCursor();
        if (!isEnabled())
            animatePress(false);
    }
    QAbstractButton::changeEvent(e);
}

void GradientButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    if (isEnabled() && !ReduceMotion::enabled())
        m_sheen->restart();
}

void GradientButton::animatePress(bool down) {
    const qreal target = down ? 0.97 : 1.0;
    if (ReduceMotion::enabled()) {
        m_press->stop();
        m_scale = target;
        update();
        return;
    }
    m_press->stop();
    m_press->setStartValue(m_scale);
    m_press->setEndValue(target);
    m_press->start();
}

void GradientButton::mousePressEvent(QMouseEvent* e) {
    QAbstractButton::mousePressEvent(e);
    if (isEnabled() && isDown())
        animatePress(true);
}

void GradientButton::mouseReleaseEvent(QMouseEvent* e) {
    QAbstractButton::mouseReleaseEvent(e);
    animatePress(false);
}

void GradientButton::mouseMoveEvent(QMouseEvent* e) {
    // Dragging off the button cancels the press (it would not click): full size again, and pressed
    // again when the pointer comes back while still held.
    const bool wasDown = isDown();
    QAbstractButton::mouseMoveEvent(e);
    if (isDown() != wasDown)
        animatePress(isDown());
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect();
    if (body.width() <= 0)
        return;
    p.save();
    p.translate(body.center());
    p.scale(m_scale, m_scale);
    p.translate(-body.center());

    QColor shadow = rgb(tokens::gradientStart);
    shadow.setAlphaF(0.35f);
    // The button's first frame does not wait for its blurred shadow to be made: the shadow comes in the
    // frame after.
    if (!paint::drawBoxShadow(p, body, 12, shadow, 18, QPointF(0, 8), !m_painted))
        QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
    m_painted = true;

    QPainterPath shape;
    shape.addRoundedRect(body, 12, 12);
    p.setClipPath(shape);
    p.fillPath(shape, tokens::brandGradient(body.topLeft(), body.topRight()));
    if (!isEnabled() && !m_loading)
        p.fillPath(shape, QColor(255, 255, 255, 90));

    // The sheen: a band as wide as the button sweeping from 1.2 widths left to 1.2 widths right.
    if (m_sheen->isRunning()) {
        const qreal v = m_sheen->value();
        const qreal dx = (-1.2 + 2.4 * v) * body.width();
        QLinearGradient band(body.left() + dx, 0, body.right() + dx, 0);
        band.setColorAt(0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 255, qRound(255 * 0.28)));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(body, band);
    }

    if (m_loading) {
        p.restore();
        return;
    }
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const qreal iconW = m_iconName.isEmpty() ? 0 : 28;
    const qreal avail = body.width() - 48 - iconW;
    const QString label = fm.elidedText(text(), Qt::ElideRight, qMax<qreal>(0, avail));
    const qreal contentW = iconW + fm.horizontalAdvance(label);
    qreal x = body.center().x() - contentW / 2;
    if (!m_iconName.isEmpty()) {
        Icons::paint(p, QRectF(x, body.center().y() - 10, 20, 20), m_iconName, Qt::white);
        x += iconW;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(x, body.center().y() - fm.height() / 2 + fm.ascent()), label);
    if (hasFocus()) {
        p.setClipping(false);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(3, 3, -3, -3), 9, 9);
    }
    p.restore();
}

// ---- Entrance ----

// Paints the entrance with opacity v, moved down by 18 × (1 − v); may paint below the view while it rises.
// Before the fade begins nothing of the view is drawn, so the view itself gets no paint event: the effect
// says when it is asked to draw instead, which is when the view comes into sight.
class FadeSlide : public QGraphicsEffect {
public:
    FadeSlide(std::function<void()> drawnUnseen, QObject* parent)
        : QGraphicsEffect(parent), m_drawnUnseen(std::move(drawnUnseen)) {}
    void setValue(qreal v) {
        m_v = v;
        update();
    }
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, 0, 18); }

protected:
    void draw(QPainter* painter) override {
        if (m_v <= 0) {
            m_drawnUnseen();
            return;
        }
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(m_v);
        painter->drawPixmap(QPointF(offset) + QPointF(0, 18 * (1 - m_v)), pm);
        painter->restore();
    }

private:
    std::function<void()> m_drawnUnseen;
    qreal m_v = 0;
};

Entrance::Entrance(QWidget* child, int delayMs, QWidget* parent)
    : QWidget(parent), m_child(child), m_delay(qMax(0, delayMs)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        layout->addWidget(m_child);
        setSizePolicy(m_child->sizePolicy());
    }
    if (ReduceMotion::enabled())
        finish();
    else
        apply(0);
}

Entrance* Entrance::indexed(int index, QWidget* child, QWidget* parent) {
    return new Entrance(child, delayForIndex(index), parent);
}

void Entrance::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_shown || m_finished)
        return;
    m_shown = true;
    if (ReduceMotion::enabled()) {
        finish();
        return;
    }
    if (m_delay == 0) {
        begin();
        return;
    }
    m_delayTimer = new QTimer(this);
    m_delayTimer->setSingleShot(true);
    connect(m_delayTimer, &QTimer::timeout, this, &Entrance::begin);
    m_delayTimer->start(m_delay);
}

void Entrance::begin() {
    if (m_finished || m_started)
        return;
    // Only a view that is still shown and in sight comes in; one hidden meanwhile, or lying outside its
    // scroll area (below the fold of a long list), just shows finished when the user gets to it.
    if (!isVisible() || visibleRegion().isEmpty() || ReduceMotion::enabled()) {
        finish();
        return;
    }
    m_started = true;
    m_clock = new MotionClock(this, 520, false, this);
    connect(m_clock, &MotionClock::ticked, this, [this](qreal t) { apply(paint::cubicBezier(0.2, 0.8, 0.2, 1.0, t)); });
    connect(m_clock, &MotionClock::finished, this, &Entrance::finish);
    m_clock->start();
}

void Entrance::apply(qreal v) {
    m_value = v;
    if (!m_effect) {
        m_effect = new FadeSlide([this] { drawnUnseen(); }, this);
        setGraphicsEffect(m_effect);
    }
    m_effect->setValue(v);
}

void Entrance::drawnUnseen() {
    // Asked to draw while still at nothing: the view is in sight now. One whose delay is still running
    // comes in when it ends; one whose run was paused out of sight goes on; one that never got its run
    // (its window was not exposed yet when it was due) finishes, so no view is ever left blank.
    if (m_finished || (m_delayTimer && m_delayTimer->isActive()))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_finished)
                return;
            if (m_clock && m_clock->isRunning())
                m_clock->start();  // goes on from where it paused
            else
                finish();
        },
        Qt::QueuedConnection);
}

void Entrance::finish() {
    m_finished = true;
    m_value = 1;
    if (m_clock)
        m_clock->stop();
    if (m_effect) {
        setGraphicsEffect(nullptr);  // deletes it: a finished entrance costs nothing more
        m_effect = nullptr;
    }
}

}  // namespace tavimo
