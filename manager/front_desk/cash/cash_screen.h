#pragma once
// The "Cash register" page: the selected branch's drawer for its business day (the float, what bills,
// refunds and cash expenses moved, what should be in the drawer, and once closed the count and the
// difference), the day's movements and the past days. The service keeps the drawer and works out every
// figure; the page shows them, sends the user's actions, and fetches the drawer again after each one.

#include "money/money.h"

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include "api/json_body.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace tavimo {

class Loader;
class PageScaffold;

namespace cash {
struct AmountPrompt;
struct MovementRow;
}

class CashScreen : public QWidget {
public:
    explicit CashScreen(QWidget* parent = nullptr);

    PageScaffold* scaffold() const { return m_page; }
    Loader* loader() const { return m_loader; }
    int reloadCounter() const { return m_reload; }

private:
    QString loaderKey() const;
    QWidget* build(QWidget* parent, const QJsonObject& reply);
    // Sends one write to the drawer; true when it went through (the page then fetches again). A failure
    // is shown here and never escapes.
    QCoro::Task<bool> post(QString path, JsonBody body, bool patch = false);
    // Where one asked amount goes: the field of the drawer's action that carries it, PATCH for a correction,
    // and the note once it went through (none when empty).
    struct AmountSend {
        QString field;
        QString action;
        bool correction = false;
        QString done;
    };
    // Asks for one amount and sends it; nothing when the user cancels.
    QCoro::Task<void> sendAmount(cash::AmountPrompt prompt, AmountSend send);

    QCoro::Task<void> openRegister(QJsonObject reply);
    QCoro::Task<void> closeRegister(Money expected);
    QCoro::Task<void> reopen();
    QCoro::Task<void> fixOpening(QJsonObject reg);
    QCoro::Task<void> fixCount(QJsonObject reg);
    QCoro::Task<void> entry(Money expected, std::optional<QJsonObject> edit);
    QCoro::Task<void> undo(QJsonObject movement, QString amountText);

    PageScaffold* m_page = nullptr;
    Loader* m_loader = nullptr;
    int m_reload = 0;
    QHash<QString, std::shared_ptr<RequestKey>> m_keys; // by path below the register: kept while unsettled
};

}  // namespace tavimo
