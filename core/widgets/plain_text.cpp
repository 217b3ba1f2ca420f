/*
 * Controls how text is shown: as plain text, with its ampersands kept, or made to fit one line. An
 * application-wide filter handles labels in general, while the two label classes set plain text
 * themselves and refit on each resize. ElidedLabel keeps the whole text and shows a cut copy;
 * FittedLabel keeps the font it was given and shows the text in a smaller one. Both take their
 * preferred width from what they kept, so a fitted label doesn't ask for less room next time.
 */
#include "widgets/plain_text.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace tavimo {
namespace {

class PlainTextFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        // False passes the event on, so the label still gets polished.
        return false;
    }
};

}  // namespace

void showLabelsAsPlainText(QApplication* app) {
    static QPointer<QObject> installed;  // once per application object
    // The pointer clears itself when the filter dies with its application, so a later application
    // object gets a filter of its own.
    if (!app || (installed && installed->parent() == app))
        return;
    installed = new PlainTextFilter(app);
    app->installEventFilter(installed);
}

QString escapeMnemonics(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString elideWithTooltip(QWidget* widget, const QFontMetrics& metrics, const QString& text, int width,
                         const QString& tip) {
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax(0, width));
    if (widget) {
        // An uncut text sets the tooltip too, which clears the whole text left there by a narrower
        // width.
        const QString wanted =
            shown == text ? tip : (tip.isEmpty() ? text : text + QLatin1Char('\n') + tip);
        if (widget->toolTip() != wanted)
            widget->setToolTip(wanted);
    }
    return shown;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // long names are cut, never widened
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    fit();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void ElidedLabel::fit() {
    const int room = contentsRect().width();
    // QLabel's own text becomes the cut copy, so text() may end in "…" while fullText() keeps the
    // name.
    setText(elideWithTooltip(this, fontMetrics(), m_full, room));
}

FittedLabel::FittedLabel(const QString& text, const QFont& font, QWidget* parent, qreal least)
    : QLabel(text, parent), m_font(font), m_least(std::clamp(least, 0.1, 1.0)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFont(font);
}

QSize FittedLabel::sizeHint() const {
    const QFontMetrics metrics(m_font);
    const QMargins m = contentsMargins();
    return QSize(metrics.horizontalAdvance(text()) + m.left() + m.right() + 1, metrics.height() + m.top() + m.bottom());
}

QSize FittedLabel::minimumSizeHint() const {
    const QSize whole = sizeHint();
    // Room for the text at its smallest: a hint 101 wide with a least of 0.7 gives 71 + 1 = 72.
    return QSize(int(std::ceil(whole.width() * m_least)) + 1, whole.height());
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FittedLabel::fit() {
    const qreal wide = QFontMetricsF(m_font).horizontalAdvance(text());
    const qreal room = contentsRect().width();
    QFont font = m_font;
    if (wide > room && wide > 0) {
        // pixelSize is -1 for a font set in points, so QFontInfo resolves it.
        const qreal size = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontInfo(m_font).pixelSize();
        // With a least of 0.5, a 20 px font whose text is 100 wide becomes 16 px in a room of 80;
        // in a room of 40 the result of 8 is raised to 10.
        font.setPixelSize(std::max(int(std::floor(size * m_least)), int(std::floor(size * room / wide))));
    }
    if (font != this->font())
        setFont(font);
}

}  // namespace tavimo
