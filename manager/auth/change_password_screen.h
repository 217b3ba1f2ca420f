#pragma once
// The forced password change: a user who signed in with a temporary password chooses an own one (or signs
// out) before anything else. The temporary password remembered at sign-in is sent as the current one; after
// a restart, or a sign-in without a password, the screen asks for it.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tavimo {

class AuthField;
class AuthSplitPage;
class GradientButton;
class ManagerState;

class ChangePasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(QWidget* parent);
    ~ChangePasswordScreen() override;

    bool busy() const { return m_busy; }
    QString message() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void save();
    QCoro::Task<void> run();
    void setBusy(bool busy);
    QJsonObject changeBody() const;
    QList<AuthField*> shownFields() const;

    QPointer<ManagerState> m_state;
    bool m_observing = false;
    bool m_busy = false;
    bool m_revealed = false;
    AuthSplitPage* m_page = nullptr;
    QLabel* m_welcome = nullptr;
    AuthField* m_temporary = nullptr;
    QWidget* m_temporaryGap = nullptr;
    AuthField* m_new = nullptr;
    AuthField* m_again = nullptr;
    QLabel* m_message = nullptr;
    GradientButton* m_button = nullptr;
    QPushButton* m_signOut = nullptr;
};

}  // namespace tavimo
