#include "widgets/plain_text.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>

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
        return false;
    }
};

}  // namespace

void showLabelsAsPlainText(QApplication* app) {
    static QPointer<QObject> installed;  // once per application object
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
    setText(elideWithTooltip(this, fontMetrics(), m_full, room));
}

}  // namespace tavimo
