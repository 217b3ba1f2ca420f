#pragma once
// The "Sending number" section of the WhatsApp page: the shared number or the salon's own (connected in a
// dialog that takes its identifiers and write-only secrets), the webhook address and verify token to copy,
// and a test message.

#include "manager/marketing/automatic_tiles.h"
#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <optional>

class QButtonGroup;

namespace tavimo {

class SendingNumber : public QWidget {
    Q_OBJECT
public:
    SendingNumber(QJsonObject settings, whatsapp::Save save, Loader::Reload reload, QWidget* parent = nullptr);

    // The text under the shared number's title.
    static QString sharedText(const QJsonObject& settings);
    // The text under the own number's title.
    static QString ownText(const QJsonObject& own);
    // What the test dialog says of a typed number (none: it may be sent).
    static std::optional<QString> testNumberProblem(const QString& trimmed);
    // The text "Copy webhook URL" puts on the clipboard.
    static QString webhookText(const QJsonObject& settings);

    QButtonGroup* modes() const { return m_modes; }

private:
    void showMode();
    QCoro::Task<void> choose(const QString& mode);
    QCoro::Task<void> changeConnection();
    QCoro::Task<void> sendTest();

    QJsonObject m_settings;
    whatsapp::Save m_save;
    Loader::Reload m_reload;
    QButtonGroup* m_modes = nullptr;
};

// The connection dialog (520 px), never pre-filled with a secret. True once the service took the
// connection.
QCoro::Task<bool> connectOwnNumber(QWidget* context, QJsonObject own);

}  // namespace tavimo
