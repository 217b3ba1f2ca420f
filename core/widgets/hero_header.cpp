/*
 * Stacks a backdrop, a shade and a text widget, with an optional leading widget beside the text.
 * Only the leading widget and the text are in the layout; the backdrop and shade are fitted to the
 * full box in resizeEvent. HeroText wraps and paints its own lines and reports a height for its
 * width, which the layout uses to size the row.
 */
#include "widgets/hero_header.h"

#include "theme/tavimo_theme.h"
#include "widgets/backdrop.h"
#include "widgets/paint_util.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QtMath>

namespace tavimo {
namespace {

// Shared by the backdrop, the floaters and the shade, so their rounded corners coincide.
constexpr qreal kRadius = 24;
const QColor kTextShadow = QColor::fromRgba(0x59000000);

QPainterPath roundedBox(const QRectF& r) {
    QPainterPath p;
    p.addRoundedRect(r, kRadius, kRadius);
    return p;
}

// Draws the shade over the whole box and rounds the corners of what lies below by painting the parent's
// background into them; it takes no input.
class HeroShade : public QWidget {
public:
    explicit HeroShade(QWidget* parent) : QWidget(parent) {
        // The shade covers the whole header, so without this it would take the clicks meant for
        // widgets beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // The dark tint runs from the top left corner to the bottom right: alpha 0x66 (40 %) at
        // the start, 0x26 (about 15 %) at 55 % of the way, and nothing at the end. Outside the
        // rounded path nothing is painted.
        QLinearGradient shade(r.topLeft(), r.bottomRight());
        shade.setColorAt(0, QColor::fromRgba(0x66140A12));
        shade.setColorAt(0.55, QColor::fromRgba(0x26140A12));
        shade.setColorAt(1, QColor::fromRgba(0x00140A12));
        p.fillPath(roundedBox(r), shade);
    }
};

}  // namespace

// The title (at most 2 lines) over the subtitle (at most 3 lines), white with a soft shadow.
class HeroText : public QWidget {
public:
    // The size policy must announce height for width, or the layout would not ask for a new height
    // when the width changes. The texts are painted rather than held in labels, so they are also
    // given to assistive tools as name and description.
    HeroText(const QString& titleText, const QString& subtitleText, QWidget* parent)
        : QWidget(parent), title(titleText), subtitle(subtitleText) {
        setAttribute(Qt::WA_TranslucentBackground);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
    }
    static QFont titleFont() { return ThemeData::font(TextRole::HeadlineMedium); }
    static QFont subtitleFont() {
        QFont f = ThemeData::font(TextRole::BodyLarge);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    bool hasHeightForWidth() const override { return true; }
    // Must use the same fonts, line limits and gap as paintEvent, or lines would be cut off. For
    // example, two title lines of 36 and two subtitle lines of 24 give 72 + 4 + 48 = 124, plus 4
    // below, so 128.
    int heightForWidth(int w) const override {
        const QStringList t = paint::wrapLines(title, titleFont(), w, 2);
        const QStringList s = paint::wrapLines(subtitle, subtitleFont(), w, 3);
        qreal h = QFontMetricsF(titleFont()).lineSpacing() * t.size();
        // Without a subtitle its gap is left out as well.
        if (!s.isEmpty())
            h += 4 + QFontMetricsF(subtitleFont()).lineSpacing() * s.size();
        return qCeil(h) + 4;
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }
    QSize minimumSizeHint() const override { return QSize(80, heightForWidth(80)); }

    QString title;
    QString subtitle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QStringList t = paint::wrapLines(title, titleFont(), width(), 2);
        const QStringList s = paint::wrapLines(subtitle, subtitleFont(), width(), 3);
        paint::drawLines(p, t, titleFont(), QPointF(0, 0), width(), Qt::AlignLeft, Qt::white, kTextShadow, 8,
                         QPointF(0, 1));
        // The subtitle starts below the title lines actually used, so a one-line title pulls it
        // up.
        const qreal y = QFontMetricsF(titleFont()).lineSpacing() * t.size() + 4;
        paint::drawLines(p, s, subtitleFont(), QPointF(0, y), width(), Qt::AlignLeft, Qt::white, kTextShadow, 8,
                         QPointF(0, 1));
    }
};

// Members are initialised in the order the class declares them, so the text is created last. The
// header takes the given height as a minimum and can grow with the text.
HeroHeader::HeroHeader(const QString& title, const QString& subtitle, QWidget* leading, int minimumHeight,
                       QWidget* parent)
    : QWidget(parent), m_backdrop(new TavimoBackdrop(true, nullptr, this)),
      m_floaters(new SalonFloaters(SalonFloaters::headerSet(), true, 0.35, this)), m_content(new HeroShade(this)),
      m_text(new HeroText(title, subtitle, this)) {
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_backdrop->setCornerRadius(kRadius);
    m_floaters->setCornerRadius(kRadius);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1, Qt::AlignTop);
    // The floaters ride on the backdrop, so they move in step with its frames.
    m_backdrop->setChild(m_floaters);
    // Sets the order from back to front: backdrop, shade, text, then the leading widget on top.
    // The shade has to stay below the text, or it would darken the white letters.
    m_backdrop->lower();
    m_content->stackUnder(m_text);
    if (leading)
        leading->raise();
}

QString HeroHeader::title() const { return m_text->title; }
QString HeroHeader::subtitle() const { return m_text->subtitle; }

// These two are not in the layout, so nothing else here gives them a size. The floaters get none
// here, as they were handed to the backdrop.
void HeroHeader::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_backdrop->setGeometry(rect());
    m_content->setGeometry(rect());
}

// The header draws nothing itself; its child widgets make up the whole picture.
void HeroHeader::paintEvent(QPaintEvent*) {}

}  // namespace tavimo
