#pragma once
// The view for empty and failed pages: an icon in a tinted circle with a small salon drawing at its top
// right (the sparkle when none is given), a title, an optional message and an optional action.

#include "widgets/salon_art.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace tavimo {

class EmptyState : public QWidget {
public:
    EmptyState(const QString& icon, const QString& title, const QString& message = {}, QWidget* action = nullptr,
               std::optional<SalonObject> object = std::nullopt, QWidget* parent = nullptr);

    SalonObject object() const { return m_object; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }  // null without a message

private:
    SalonObject m_object;
    QLabel* m_title;
    QLabel* m_message = nullptr;
};

}  // namespace tavimo
