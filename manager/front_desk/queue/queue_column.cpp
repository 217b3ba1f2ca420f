#include "manager/front_desk/queue/queue_column.h"

#include "manager/front_desk/queue/queue_card_keys.h"
#include "manager/front_desk/queue/queue_model.h"
#include "manager/widgets/list_table.h"
#include "theme/tavimo_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavimo {

// The list's key handler goes first: a list that has the focus when the page goes gets a focus-out from
// QWidget's destructor, when it is no longer a list, and the handler would repaint it.
QueueColumn::~QueueColumn() {
    delete m_keys;
}

QueueColumn::QueueColumn(const QString& title, const QString& emptyText, QWidget* parent) : QWidget(parent) {
    setObjectName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* heading = new QLabel(title, this);
    heading->setFont(ThemeData::font(TextRole::TitleMedium));
    header->addWidget(heading);
    m_badge = new QLabel(QStringLiteral("0"), this);
    m_badge->setObjectName(QStringLiteral("count"));
    QFont badgeFont = ThemeData::font(TextRole::LabelMedium);
    badgeFont.setPointSizeF(11);
    badgeFont.setBold(true);
    m_badge->setFont(badgeFont);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumSize(24, 24);
    m_badge->setProperty("badge", true);
    m_badge->setProperty("surface", QStringLiteral("container"));
    m_badge->setStyleSheet(QStringLiteral("border-radius: 12px; padding: 0 6px;"));
    header->addWidget(m_badge);
    header->addStretch(1);
    column->addLayout(header);

    m_stack = new QStackedWidget(this);
    m_model = new QueueModel(this);
    m_view = new QListView(m_stack);
    m_view->setObjectName(title + QStringLiteral(" list"));
    m_view->setAccessibleName(title);
    m_view->setModel(m_model);
    m_delegate = new QueueCardDelegate(m_model, m_view);
    m_view->setItemDelegate(m_delegate);
    m_keys = new QueueCardKeys(m_view, m_model, m_delegate);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    makeViewportOpaque(m_view);
    m_stack->addWidget(m_view);

    auto* emptyCard = new QFrame(m_stack);
    emptyCard->setProperty("card", true);
    auto* emptyLayout = new QVBoxLayout(emptyCard);
    emptyLayout->setContentsMargins(24, 32, 24, 32);
    m_empty = new QLabel(emptyText, emptyCard);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setProperty("tone", QStringLiteral("muted"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    emptyLayout->addWidget(m_empty);
    auto* emptyPage = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(emptyCard);
    emptyColumn->addStretch(1);
    m_stack->addWidget(emptyPage);
    m_stack->setCurrentIndex(1);
    column->addWidget(m_stack, 1);
}

QueueBase::Column QueueColumn::base() const {
    const bool shown = m_view->isVisible();
    return {m_model->rows(),     m_model->revision(),
            {cardWidth(false), cardWidth(true)}, m_model->names(),
            shown ? m_view->viewport()->height() : m_stack->height(), shown && m_view->verticalScrollBar()->isVisible()};
}

int QueueColumn::cardWidth(bool withScrollBar) const {
    // As the delegate measures: the viewport's width, which is the view's less the scroll bar when it has
    // one. A view not shown yet (the column showed its empty card) gets the stack's width when it shows.
    const int view = m_view->isVisible() ? m_view->width() : m_stack->width();
    const int bar = withScrollBar ? m_view->verticalScrollBar()->sizeHint().width() : 0;
    return qMax(QueueCardDelegate::leastWidth, view - bar);
}

bool QueueColumn::apply(const QueueSnapshot::Column& column, const QHash<qint64, QString>& names) {
    const Anchor before = anchor();
    bool resized = false;
    if (!m_model->apply(column.steps, names, column.base, &resized))
        return false;
    if (resized)  // a changed card grew or shrank: the rows below it move
        emit m_delegate->sizeHintChanged(m_model->index(0));
    m_badge->setText(QString::number(column.count));
    m_stack->setCurrentIndex(column.count == 0 ? 1 : 0);
    keep(before);
    return true;
}

QueueColumn::Anchor QueueColumn::anchor() const {
    // Inserting rows keeps the scroll value, not what is under the pointer: a walk-in put above would
    // slide every card down one place and the button under the pointer would become the next customer's.
    const int height = m_view->viewport()->height();
    // From the card at the top edge (cards touch: each holds its gap), not from the first of a long list.
    const QModelIndex top = m_view->indexAt(QPoint(1, 0));
    for (int row = top.isValid() ? top.row() : 0; row < m_model->rowCount(); ++row) {
        const QRect r = m_view->visualRect(m_model->index(row));
        if (r.bottom() < 0)
            continue;
        if (r.top() >= 0 || r.height() > height)
            return {m_model->idAt(row), r.top()};
        // Partly above the view: the next card is the first one seen whole.
    }
    return {};
}

void QueueColumn::keep(const Anchor& anchor) {
    const int row = m_model->rowOf(anchor.id);
    if (anchor.id < 0 || row < 0)
        return;
    // visualRect lays the rows out first, so the scroll range already holds the new rows.
    const int shift = m_view->visualRect(m_model->index(row)).top() - anchor.top;
    if (shift != 0)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + shift);
}

void QueueColumn::setEmptyText(const QString& text) {
    if (m_empty->text() != text)
        m_empty->setText(text);
}

bool QueueColumn::showsEmpty() const { return m_stack->currentIndex() == 1; }

}  // namespace tavimo
