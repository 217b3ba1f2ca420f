/*
 * Sets up a frameless scroll area whose content widget is resized with the viewport and carries
 * the vertical layout that callers add their views to.
 */
#include "widgets/scroll_column.h"

#include <QVBoxLayout>

namespace tavimo {

ScrollColumn::ScrollColumn(QWidget* parent, int spacing) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(this);
    m_content->setProperty("surface", QStringLiteral("page"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 24);
    m_column->setSpacing(spacing);
    setWidget(m_content);
}

}  // namespace tavimo
