#pragma once
// The sign-in screen: every way in on one form, each a mode of it (password, e-mail code, new account and
// its e-mail check, forgotten password, support code). A successful sign-in leaves the session signed in
// and hands over to ManagerState::afterSignIn; the root view then moves on. The screen never navigates.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tavimo {

class ApiException;
class AuthField;
class AuthFormSwitcher;
class AuthMessageBox;
class AuthSplitPage;
class GradientButton;
class ManagerState;
class TavimoWordmark;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { SignIn, EmailCode, Register, Verify, Forgot, Reset, Support };
    Q_ENUM(Mode)

    explicit LoginScreen(QWidget* parent);
    ~LoginScreen() override;

    Mode mode() const { return m_mode; }
    bool busy() const { return m_busy; }
    bool codeSent() const { return m_codeSent; }
    QString message() const;
    // The current form (title, fields, button and links); it is replaced whenever the mode or the
    // code-sent flag changes.
    QWidget* form() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The six contents the modes share; each input of a mode edits one of them.
    enum class Content { Name, Username, Login, Email, Password, Code };
    struct FieldDef {
        Content content;
        QString label;
        QString errorKey;
        QStringList icons;
        bool obscure = false;
        int kind = 0;  // AuthField::Kind
        bool autofocus = false;
    };

    struct Request {
        QString path;
        QJsonObject body;
        bool signIn = false;  // through ApiClient::signIn; otherwise a plain unsigned post
    };

    void go(Mode mode);
    void submit();
    QCoro::Task<void> run(Mode mode, bool codeSent);
    QCoro::Task<void> act(Mode mode, bool codeSent, QPointer<ManagerState> state);
    Request requestFor(Mode mode, bool codeSent) const;
    void toVerify(const ApiException& error, const QString& login);
    void rebuildForm();
    void refreshBusy();
    void setMessage(const QString& text);
    QList<FieldDef> fieldsFor(Mode mode, bool codeSent) const;
    QString& content(Content which);
    QWidget* makeLinks(QWidget* parent);

    Mode m_mode = Mode::SignIn;
    bool m_busy = false;
    bool m_codeSent = false;
    bool m_revealed = false;
    QString m_name;
    QString m_username;
    QString m_login;
    QString m_email;
    QString m_password;
    QString m_code;

    AuthSplitPage* m_page = nullptr;
    TavimoWordmark* m_wordmark = nullptr;
    QWidget* m_wordmarkGap = nullptr;
    AuthFormSwitcher* m_switcher = nullptr;
    QList<QPointer<AuthField>> m_fields;
    QPointer<AuthMessageBox> m_message;
    QPointer<GradientButton> m_button;
    QPointer<AuthField> m_focus;
    bool m_shown = false;
};

}  // namespace tavimo
