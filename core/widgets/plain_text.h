#pragma once
// Names, notes and messages come from users and the service and are shown as they are. QLabel guesses
// "rich text" from a leading tag, so a salon called "<b>Glow</b>" (or a notice holding an <img>) would be
// rendered as HTML. This switches every label that was left to guess to plain text as it is first polished;
// a label that really wants rich text says so with setTextFormat(Qt::RichText).

#include <QLabel>
#include <QString>

class QApplication;
class QFontMetrics;

namespace tavimo {

void showLabelsAsPlainText(QApplication* app);

// A text from users or the service (a salon, branch, customer or service name) that becomes the text of a
// QAction, a QAbstractButton or a tab title: there "&" marks a shortcut key, so "Glow & Grace" would read
// "Glow _Grace" and open on Alt+Space. Every "&" is doubled, so it shows as it was typed.
QString escapeMnemonics(const QString& text);

// `text` cut to `width` with "…" at its end. When it had to be cut, `widget` shows the whole text in its
// tooltip (after `tip` on a line of its own when given); otherwise its tooltip is `tip`.
QString elideWithTooltip(QWidget* widget, const QFontMetrics& metrics, const QString& text, int width,
                         const QString& tip = {});

// A one-line label for a name that may be longer than its room: cut with "…" and whole in its tooltip.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    QString m_full;
};

// A one-line label for a number (a bill number, an amount) that is never cut: when its room is narrower
// than the text, its font is set smaller until it fits, down to `least` of the size it was given.
class FittedLabel : public QLabel {
public:
    explicit FittedLabel(const QString& text, const QFont& font, QWidget* parent = nullptr, qreal least = 0.7);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QFont m_font;
    qreal m_least;
};

}  // namespace tavimo
