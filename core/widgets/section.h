#pragma once
// A titled card around a view, with an optional trailing view at the end of the title row.

#include <QFrame>

class QLabel;

namespace tavimo {

class Section : public QFrame {
public:
    Section(const QString& title, QWidget* child, QWidget* trailing = nullptr, int padding = 16,
            QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QWidget* child() const { return m_child; }

private:
    QLabel* m_title;
    QWidget* m_child;
};

}  // namespace tavimo
