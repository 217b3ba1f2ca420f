/*
 * Fills a scroll area with one widget per payroll record, putting off most of the building until a
 * record comes into view. The constructor lays out a slot for each record, either a real row or an
 * empty widget of the same height. Scrolling, resizing or showing the viewport then calls
 * buildShown, which swaps the slots in view through build. m_places and m_isRow run parallel to
 * m_records, so one index means the same record in all three.
 */
#include "manager/staff/payroll_rows.h"

#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavimo {

PayrollRows::PayrollRows(QList<QJsonObject> records, PayrollRow::Reload reload, QScrollArea* scroll)
    : QWidget(scroll), m_records(std::move(records)), m_reload(std::move(reload)), m_scroll(scroll) {
    setAutoFillBackground(false);
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_places.fill(nullptr, m_records.size());
    m_isRow.fill(false, m_records.size());
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(this);
            divider->setProperty("divider", true);
            m_rows->addWidget(divider);
        }
        if (i < builtAtOnce) {
            m_places[i] = new PayrollRow(m_records.at(i), m_reload, this);
            m_isRow[i] = true;
            ++m_built;
            if (m_rowHeight == 0) {
                m_places[i]->ensurePolished();  // its height in the page's style
                m_rowHeight = m_places[i]->sizeHint().height();
            }
        } else {
            // Every row is as tall as the first: its place keeps the scroll bar true to the whole list.
            auto* place = new QWidget(this);
            place->setFixedHeight(m_rowHeight);
            m_places[i] = place;
        }
        m_rows->addWidget(m_places[i]);
    }
    m_rows->addStretch(1);
    // With 16 records or fewer every row is already built, so nothing has to watch the scroll
    // area.
    if (m_built < m_records.size()) {
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildShown(); });
        scroll->viewport()->installEventFilter(this);
    }
}

bool PayrollRows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        buildShown();
    return QWidget::eventFilter(watched, event);
}

void PayrollRows::buildShown() {
    const int top = m_scroll->verticalScrollBar()->value();
    const int bottom = top + m_scroll->viewport()->height();
    for (qsizetype i = 0; i < m_places.size(); ++i) {
        if (m_isRow[i])
            continue;
        // With the bar at 640 and a viewport 600 high, the range is 640 to 1240: a place from 1200
        // to 1263 is built though partly cut off, one starting at 1280 waits.
        const QRect place = m_places[i]->geometry();
        if (place.bottom() >= top && place.top() <= bottom)
            build(int(i));
    }
}

void PayrollRows::build(int index) {
    QWidget* place = m_places[index];
    auto* row = new PayrollRow(m_records.at(index), m_reload, this);
    // replaceWidget hands back the old layout item, which the caller must delete; the widget it
    // held is freed separately, and stays hidden until then.
    delete m_rows->replaceWidget(place, row);
    place->deleteLater();
    place->hide();
    m_places[index] = row;
    m_isRow[index] = true;
    ++m_built;
    row->show();
}

}  // namespace tavimo
