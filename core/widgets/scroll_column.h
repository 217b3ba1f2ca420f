#pragma once
// A page's scrolling column of cards: a frameless scroll area whose content paints the page surface and
// stacks its views top down, with room below the last one so it never sits on the window's edge.
//
//     auto* scroll = new ScrollColumn(parent);
//     for (...) scroll->column()->addWidget(new SomeCard(..., scroll->content()));
//     scroll->column()->addStretch(1);
//     return scroll;

#include <QScrollArea>

class QVBoxLayout;

namespace tavimo {

class ScrollColumn : public QScrollArea {
public:
    explicit ScrollColumn(QWidget* parent = nullptr, int spacing = 8);

    // The parent for the column's views.
    QWidget* content() const { return m_content; }
    QVBoxLayout* column() const { return m_column; }

private:
    QWidget* m_content;
    QVBoxLayout* m_column;
};

}  // namespace tavimo
