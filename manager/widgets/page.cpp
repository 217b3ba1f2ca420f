#include "manager/widgets/page.h"

#include "theme/theme_scope.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace tavimo {

PageScaffold::PageScaffold(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(margin, margin, margin, 0);
    m_column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setFont(ThemeData::font(TextRole::HeadlineSmall));
    m_title->setAccessibleName(title);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->setFont(ThemeData::font(TextRole::BodyMedium));
    m_subtitle->setProperty("tone", QStringLiteral("muted"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(0);
    header->addLayout(m_actions);
    m_column->addLayout(header);
    m_column->addSpacing(headerGap);
    setSubtitle(subtitle);
}

void PageScaffold::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

void PageScaffold::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void PageScaffold::setHeaderActions(const QList<QWidget*>& actions) {
    for (const QPointer<QWidget>& old : std::as_const(m_actionViews))
        if (old && !actions.contains(old.data())) {
            old->hide();
            old->deleteLater();
        }
    m_actionViews.clear();
    while (QLayoutItem* item = m_actions->takeAt(0))
        delete item;
    for (QWidget* action : actions)
        addHeaderAction(action);
}

void PageScaffold::addHeaderAction(QWidget* action) {
    if (!action)
        return;
    action->setParent(this);
    m_actions->addWidget(action, 0, Qt::AlignVCenter);
    m_actions->addSpacing(actionGap);
    action->show();
    m_actionViews.append(action);
}

QList<QWidget*> PageScaffold::headerActions() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& view : m_actionViews)
        if (view)
            out.append(view);
    return out;
}

void PageScaffold::setBody(QWidget* body) {
    if (body == m_body)
        return;
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        body->setParent(this);
        m_column->addWidget(body, 1);
        body->show();
    }
}

// ---------------------------------------------------------------------------------------------------------

ColumnWeights::ColumnWeights(QList<int> weights, int inset) : m_weights(std::move(weights)), m_inset(std::max(0, inset)) {
    for (int& w : m_weights)
        w = std::max(0, w);
}

QList<int> ColumnWeights::edges(int width) const {
    QList<int> out;
    const int n = count();
    if (n == 0)
        return out;
    const int left = m_inset;
    const int span = std::max(0, width - 2 * m_inset);
    qint64 total = 0;
    for (int w : m_weights)
        total += w;
    qint64 running = 0;
    out.reserve(n + 1);
    out.append(left);
    for (int i = 0; i < n; ++i) {
        running += total > 0 ? m_weights[i] : 1;
        const qint64 whole = total > 0 ? total : n;
        // Rounding the running sum (not each width) makes the widths add up to the span exactly.
        out.append(left + int((running * span + whole / 2) / whole));
    }
    return out;
}

QList<QRect> ColumnWeights::cells(const QRect& row) const {
    QList<QRect> out;
    const QList<int> x = edges(row.width());
    for (int i = 0; i + 1 < x.size(); ++i)
        out.append(QRect(row.left() + x[i], row.top(), x[i + 1] - x[i], row.height()));
    return out;
}

QList<QRect> ColumnWeights::textCells(const QRect& row) const {
    QList<QRect> out = cells(row);
    for (int i = 0; i + 1 < out.size(); ++i)
        out[i].setWidth(std::max(0, out[i].width() - gap));
    return out;
}

int ColumnWeights::columnAt(int x, int width) const {
    const QList<int> e = edges(width);
    for (int i = 0; i + 1 < e.size(); ++i)
        if (x >= e[i] && x < e[i + 1])
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------

namespace {

constexpr int kHeaderPadV = 8;
constexpr qreal kHeaderRadius = 8;

QList<int> weightsFor(const QStringList& labels, const QList<int>& weights) {
    QList<int> out;
    for (qsizetype i = 0; i < labels.size(); ++i)
        out.append(i < weights.size() ? weights[i] : 1);
    return out;
}

}  // namespace

TableHeader::TableHeader(const QStringList& labels, const QList<int>& weights, QWidget* parent)
    : QWidget(parent), m_labels(labels), m_columns(weightsFor(labels, weights)) {
    setFont(ThemeData::font(TextRole::LabelMedium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Table header"));
    setAccessibleDescription(labels.join(QStringLiteral(", ")));
}

void TableHeader::setAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= m_labels.size())
        return;
    while (m_alignments.size() <= column)
        m_alignments.append(Qt::AlignLeft);
    m_alignments[column] = alignment;
    update();
}

Qt::Alignment TableHeader::alignment(int column) const {
    return column >= 0 && column < m_alignments.size() ? m_alignments[column] : Qt::AlignLeft;
}

QSize TableHeader::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(200, fm.height() + 2 * kHeaderPadV);
}

QSize TableHeader::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void TableHeader::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.surfaceContainer);
    p.drawRoundedRect(QRectF(rect()), kHeaderRadius, kHeaderRadius);

    p.setFont(font());
    p.setPen(theme.colors.onSurfaceVariant);
    const QFontMetrics fm(font());
    const QList<QRect> cells = m_columns.textCells(rect().adjusted(0, kHeaderPadV, 0, -kHeaderPadV));
    for (qsizetype i = 0; i < cells.size() && i < m_labels.size(); ++i) {
        const QRect& cell = cells[i];
        const QString text = fm.elidedText(m_labels[i], Qt::ElideRight, cell.width());
        const Qt::Alignment horizontal = alignment(int(i)) & Qt::AlignHorizontal_Mask;
        p.drawText(cell, int((horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter), text);
    }
}

}  // namespace tavimo
