#include "manager/front_desk/queue/queue_column.h"

#include "manager/front_desk/queue/queue_card_keys.h"
#include "manager/front_desk/queue/queue_model.h"
#include "theme/tavimo_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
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
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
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

void QueueColumn::setEntries(const QList<QJsonObject>& entries) {
    m_model->setEntries(entries);
    m_badge->setText(QString::number(entries.size()));
    m_stack->setCurrentIndex(entries.isEmpty() ? 1 : 0);
}

void QueueColumn::setEmptyText(const QString& text) {
    if (m_empty->text() != text)
        m_empty->setText(text);
}

bool QueueColumn::showsEmpty() const { return m_stack->currentIndex() == 1; }

}  // namespace tavimo
