#pragma once
// Shown when a signed-in user's salon could not be opened at start (no answer, a fault of the service, the
// salon refused): the sign-in is kept, and "Try again" fetches the user and the salon again. Salon creation
// is only for users who have no salon at all.

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tavimo {

class ReconnectScreen : public QWidget {
public:
    explicit ReconnectScreen(QWidget* parent = nullptr);  // inside a ManagerScope

    QPushButton* tryAgainButton() const { return m_again; }
    QCoro::Task<void> tryAgain();

private:
    QPushButton* m_again = nullptr;
    QPushButton* m_signOut = nullptr;
};

}  // namespace tavimo
