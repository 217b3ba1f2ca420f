#pragma once
// The creation of a first salon: a signed-in user without an open business makes a salon and its first
// branch on one form; the screen then opens the new salon and the root view moves on to the shell.

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavimo {

class AuthField;
class ManagerState;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(QWidget* parent);
    ~OnboardingScreen() override;

    bool busy() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One input: its key in the form, its label, the dotted path of the body its errors come under, its share
    // of the row's width and its keyboard.
    AuthField* f(const QString& key, const QString& label, const QString& api = {}, int flex = 1, int kind = 0);
    QWidget* row(std::initializer_list<AuthField*> fields, QWidget* parent);
    void refresh();
    void submit();
    QCoro::Task<void> run();
    // The request body; nothing (and the reasons under the coordinate fields) when a coordinate is unreadable.
    std::optional<QJsonObject> body();
    void setBusy(bool busy);

    QPointer<ManagerState> m_state;
    bool m_observing = false;
    bool m_busy = false;
    QHash<QString, AuthField*> m_fields;
    QList<AuthField*> m_order;
    QCheckBox* m_homeService = nullptr;
    QLabel* m_hello = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_signOut = nullptr;
    // A creation whose answer never came is sent again under the same key, so the service makes one salon.
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>();
};

}  // namespace tavimo
