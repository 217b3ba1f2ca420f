/*
 * Lays out an icon, two texts and an optional trailing widget in a row that reports clicks by
 * mouse and keyboard, and stacks such rows in a card. The clickable flag given at construction
 * gates both inputs, the focus policy and the hover flag. Enter and leave events update the hover
 * flag and ask for a repaint; paintEvent draws the highlight from that flag or from the focus.
 */
#include "manager/catalogue/list_row.h"

#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tavimo {

ListRow::ListRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                 QWidget* parent, bool clickable)
    : QWidget(parent), m_clickable(clickable) {
    setAccessibleName(title);
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(14);
    auto* glyph = new QLabel(this);
    const ThemeData& theme = ThemeScope::of(parent);
    glyph->setPixmap(Icons::pixmap(icon, theme.colors.primary, 22));
    glyph->setFixedSize(36, 36);
    glyph->setAlignment(Qt::AlignCenter);
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    QFont bold = ThemeData::font(TextRole::BodyLarge);
    bold.setWeight(QFont::DemiBold);
    m_title->setFont(bold);
    // Plain text shows a name with angle brackets or an ampersand as it was written, not as
    // markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setFont(ThemeData::font(TextRole::BodySmall));
    m_subtitle->setProperty("tone", QStringLiteral("muted"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    // A hidden label takes no room in the layout, so a row without a subtitle has no empty second
    // line.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(this);
        layout->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void ListRow::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that got the press, even when the pointer has left it;
    // the check of the position lets a user drag off the row to cancel.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void ListRow::keyPressEvent(QKeyEvent* event) {
    if (m_clickable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit clicked();
        // Returning here keeps the key from the base class, which would let it go on to the
        // parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

void ListRow::enterEvent(QEnterEvent* event) {
    m_hover = m_clickable;
    update();
    QWidget::enterEvent(event);
}

void ListRow::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ListRow::paintEvent(QPaintEvent*) {
    if (!m_hover && !hasFocus())
        return;
    const ThemeData& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colors.surfaceContainerHigh);
    painter.drawRoundedRect(rect().adjusted(4, 2, -4, -2), theme.radii.button, theme.radii.button);
}

QWidget* rowsCard(const QList<QWidget*>& rows, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    const ThemeData& theme = ThemeScope::of(parent);
    for (int i = 0; i < rows.size(); ++i) {
        // Lines go between rows only: three rows get two lines, a single row gets none.
        if (i > 0) {
            auto* line = new QFrame(card);
            line->setFixedHeight(1);
            // HexArgb keeps the colour's alpha, which plain name() would drop.
            line->setStyleSheet(QStringLiteral("background: %1;").arg(theme.colors.outlineVariant.name(QColor::HexArgb)));
            column->addWidget(line);
        }
        // The card becomes the row's parent and so deletes it with itself.
        rows[i]->setParent(card);
        column->addWidget(rows[i]);
    }
    return card;
}

}  // namespace tavimo
