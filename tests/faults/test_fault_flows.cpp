// The front desk's creating calls through a proxy that fails on purpose (drops before and after the service
// committed, answers past the time limit, 502/503 from a gateway, also after the work was done, refused
// token refreshes) and through restarts of the service, with the outbox on. At the end the service's own
// rows are counted against what the user was told: no duplicates, no lost drafts, nothing told failed that
// exists, nothing told done that does not. Also the program killed in the middle of sending its outbox and
// started again on the same stored queue.

#include "api/api_client.h"
#include "api/session.h"
#include "money/money.h"
#include "manager/catalogue/purchases_tab.h"
#include "manager/front_desk/bookings/appointment_dialog.h"
#include "manager/front_desk/walk_in/walk_in_dialog.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_field.h"
#include "offline/outbox.h"
#include "platform/reduce_motion.h"
#include "platform/settings.h"
#include "support/fake_plugins.h"
#include "support/fault_proxy.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"

#include "devserver/dev_server.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavimo;
using tavimo::test::Fault;
using tavimo::test::run;

namespace {

const std::string kPassword = "fault-flows-2468";

// What the user was left believing about one action.
enum class Told { Done, Failed, Drafted };

struct Action {
    QString flow;
    QString marker;
    Told told = Told::Failed;
    QString draftId; // the outbox key when drafted
    QString probe = {}; // what the flow's count query is bound to
};

// How the page or dialog behind a creating call chooses its Idempotency-Key from one press to the next.
enum class Sends {
    Outbox,  // the walk-in: one press; no definite answer puts it in the outbox under that press's key
    KeptKey, // the same key again while the last press had no definite answer, a new one after an answer
};

// One creating call of the front desk and back office: where it goes, how its key is chosen, its body
// carrying `marker`, and the query that counts the rows it made.
struct Flow {
    QString name;
    Sends sends = Sends::KeptKey;
    QString path;
    std::function<QJsonObject(const QString& marker, int n)> body;
    std::string count; // SQL with one parameter: the probe
    // What `count` is bound to, when not the marker itself (a charge's amount, a customer's id).
    std::function<QString(const QString& marker, int n)> probe = {};
    // Readies the service before an action (the card machine free of the last charge).
    std::function<void()> before = {};
};

bool outcomeUnknown(const ApiException& error) {
    const int status = error.statusCode();
    return error.isNetwork() || status >= 500 || status == 408 || status == 429 ||
           (status == 409 && error.code() == QLatin1String("in_progress"));
}

using tavimo::test::click;
using tavimo::test::shown;

QCoro::Task<void> openInto(QWidget* context, std::optional<bool>* answer, bool* done) {
    *answer = co_await WalkInDialog::open(context);
    *done = true;
}

QCoro::Task<void> openAppointment(QWidget* context, QDate day, std::optional<bool>* answer, bool* done) {
    *answer = co_await AppointmentDialog::open(context, day);
    *done = true;
}

QCoro::Task<void> openPurchase(QWidget* context, ManagerState& state, std::optional<bool>* answer, bool* done) {
    *answer = co_await PurchaseDialog::open(context, state, std::nullopt);
    *done = true;
}

} // namespace

class TestFaultFlows : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    QTemporaryDir m_dir;
    devserver::Options m_options;
    std::unique_ptr<devserver::DevServer> m_server;
    std::optional<devserver::DemoSeed> m_demo;

    std::unique_ptr<test::TestServer> m_dialogServer;

    // One service for the dialog tables, started on first use; each row puts a proxy of its own in front.
    test::TestServer& dialogServer() {
        if (!m_dialogServer)
            m_dialogServer = std::make_unique<test::TestServer>();
        return *m_dialogServer;
    }

    std::int64_t count(const char* sql, const QString& marker) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql, marker.toStdString()).value_or(-1);
    }
    // Stops the service and starts it again on the same database; the proxy follows it to its new port.
    void restartService(test::FaultProxy& proxy) {
        m_server->stop();
        m_server = std::make_unique<devserver::DevServer>(m_options);
        m_server->start();
        proxy.setUpstreamPort(m_server->port());
    }

    // Flushes until every draft has an answer (the proxy passes everything by now).
    static void flushAll(Outbox& outbox) {
        for (int round = 0; round < 6 && outbox.pending() > 0; ++round)
            run(outbox.flush());
    }

    // The tally: for each action the rows the service holds against what the user was told.
    static QString tally(const QList<Action>& actions, const std::function<std::int64_t(const Action&)>& rows,
                         const Outbox& outbox, int& duplicates, int& lost, int& failedExists, int& doneMissing) {
        duplicates = lost = failedExists = doneMissing = 0;
        QStringList lines;
        QMap<QString, QString> draftErrors;
        for (const OutboxItem& item : outbox.items())
            draftErrors.insert(item.id, item.error.value_or(QString()));
        int done = 0, failed = 0, drafted = 0;
        for (const Action& action : actions) {
            const std::int64_t n = rows(action);
            // A draft still waiting is lost; a draft the service refused is told failed (marked in the list).
            const bool draftRefused = action.told == Told::Drafted && draftErrors.contains(action.draftId) &&
                                      !draftErrors.value(action.draftId).isEmpty();
            const bool draftWaiting = action.told == Told::Drafted && draftErrors.contains(action.draftId) &&
                                      draftErrors.value(action.draftId).isEmpty();
            const bool toldFailed = action.told == Told::Failed || draftRefused;
            (action.told == Told::Done ? done : action.told == Told::Failed ? failed : drafted) += 1;
            QString fault;
            if (n > 1) {
                ++duplicates;
                fault = "duplicated";
            } else if (draftWaiting) {
                ++lost;
                fault = "draft never sent";
            } else if (toldFailed && n == 1) {
                ++failedExists;
                fault = "told failed, exists";
            } else if (!toldFailed && n == 0) {
                (action.told == Told::Drafted ? lost : doneMissing) += 1;
                fault = action.told == Told::Drafted ? "draft lost" : "told done, missing";
            }
            if (!fault.isEmpty())
                lines << action.flow + " " + action.marker + ": " + fault + QStringLiteral(" (%1 rows)").arg(n);
        }
        qInfo("%d done, %d refused, %d drafted; duplicates %d, lost drafts %d, told failed but exists %d, told done "
              "but missing %d",
              done, failed, drafted, duplicates, lost, failedExists, doneMissing);
        return lines.join('\n');
    }

  private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        QVERIFY(m_dir.isValid());
        m_options.seed = "demo";
        m_options.dev = true;
        m_options.demoPassword = kPassword;
        m_options.passwordIterations = 1000;
        m_options.db = m_dir.filePath("service.db").toStdString();
        m_options.log = [](const std::string&) {};
        m_server = std::make_unique<devserver::DevServer>(m_options);
        m_server->start();
        m_demo = *m_server->demo();
    }

    // A row id for the storm's setup, straight from the service's database.
    std::int64_t lookUp(const char* sql, std::int64_t parameter) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql, parameter).value_or(0);
    }

    // Every creating call, many times, through random faults, refused refreshes and restarts. Each action is
    // what the desk does with one form: press, and press again while the answer says nothing definite, with
    // the key its page chooses for each press (see Sends). A press that never got a definite answer is
    // pressed once more after the storm, as the user would once the network is back; the walk-in goes to the
    // outbox instead, as its dialog does.
    void stormOfFaults() {
        test::FaultProxy proxy(m_server->port());
        ManagerState state(proxy.baseUrl());
        ApiClient& api = state.api();
        run(api.signIn(QStringLiteral("/auth/login"),
                       QJsonObject{{"login", QString::fromStdString(m_demo->ownerEmail)},
                                   {"password", QString::fromStdString(kPassword)}}));
        run(state.afterSignIn());
        Settings::instance().remove(Settings::outboxKey);
        run(state.outbox().load());
        api.setAnswerTimeout(700);
        proxy.setDelay(1200);

        const QString b = state.b(), br = state.br();
        const qint64 branchId = state.branchId().value_or(0);
        const qint64 service = m_demo->serviceIds.front();
        const qint64 business = m_demo->salonId;
        auto newBill = [&](const QJsonArray& payments) {
            const QJsonObject bill = run(api.post(
                br + "/invoices",
                QJsonObject{{"items", QJsonArray{QJsonObject{{"type", "charge"},
                                                             {"description", "Fault bill"},
                                                             {"unitPrice", "100000.00"}}}},
                            {"payments", payments}},
                ApiClient::newIdempotencyKey()));
            return qint64(bill.value("invoice").toObject().value("id").toDouble());
        };
        // A bill to take payments and card charges on, one paid by UPI to refund from.
        const qint64 billId = newBill({});
        const qint64 paidBill = newBill({QJsonObject{{"method", "upi"}, {"amount", "5000.00"}}});
        QVERIFY(billId > 0 && paidBill > 0);
        const std::int64_t paymentId = lookUp("SELECT min(id) FROM payments WHERE invoice_id = ?", paidBill);
        const std::int64_t category = lookUp("SELECT min(id) FROM expense_categories WHERE business_id = ?", business);
        const std::int64_t serviceCategory = lookUp("SELECT min(id) FROM categories WHERE business_id = ?", business);
        const std::int64_t product =
            lookUp("SELECT min(id) FROM products WHERE business_id = ? AND status = 'active'", business);
        const std::int64_t plan =
            lookUp("SELECT min(id) FROM membership_plans WHERE business_id = ? AND status = 'active'", business);
        std::int64_t machine = lookUp(
            "SELECT min(id) FROM terminals WHERE branch_id = ? AND provider = 'dev' AND status = 'active'", branchId);
        if (machine == 0) {
            run(api.post(b + "/terminals",
                         QJsonObject{{"name", "Fault desk"}, {"branchId", branchId}, {"provider", "dev"}}));
            machine = lookUp("SELECT max(id) FROM terminals WHERE branch_id = ? AND provider = 'dev'", branchId);
        }
        QVERIFY(paymentId > 0 && category > 0 && serviceCategory > 0 && product > 0 && plan > 0 && machine > 0);
        const qint64 loyal = m_demo->customerIds.front();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const int rounds = qEnvironmentVariableIntValue("TAVIMO_FAULT_ACTIONS") > 0
                               ? qEnvironmentVariableIntValue("TAVIMO_FAULT_ACTIONS")
                               : 42;
        // Customers to sell memberships to, one each (a second sale of the plan to one customer is refused).
        QList<qint64> members;
        int sales = 0;
        for (int i = 0; i < rounds / 20 + 2; ++i) {
            const QJsonObject made = run(api.post(b + "/customers", QJsonObject{{"name", QStringLiteral("Fault member %1").arg(i)}}));
            members << qint64(made.value("customer").toObject().value("id").toDouble());
        }
        // A free start for a booking, looked up as the appointment dialog does before "Book".
        auto freeStart = [&]() -> QString {
            for (int day = 2; day < 40; ++day) {
                const QString date = QDate::currentDate().addDays(day).toString(Qt::ISODate);
                for (int attempt = 0; attempt < 3; ++attempt) {
                    try {
                        const QJsonArray free =
                            run(api.get(br + "/availability",
                                        {{"date", date}, {"serviceIds", QString::number(service)}}))
                                .value("slots")
                                .toArray();
                        if (!free.isEmpty())
                            return free.first().toObject().value("start").toString();
                        break;
                    } catch (const ApiException&) {
                    }
                }
            }
            return QString();
        };
        const std::string chargesOfBill =
            "SELECT count(*) FROM terminal_charges WHERE invoice_id = " + std::to_string(billId) + " AND amount = ?";
        auto phone = [](int prefix, int n) { return QStringLiteral("%1%2").arg(prefix).arg(n, 8, 10, QChar('0')); };

        const QList<Flow> flows = {
            {"walk-in", Sends::Outbox, br + "/walk-ins",
             [&](const QString& m, int n) {
                 return QJsonObject{{"customer", QJsonObject{{"name", m}, {"phone", phone(97, n)}}},
                                    {"serviceIds", QJsonArray{service}},
                                    {"priority", false}};
             },
             "SELECT count(*) FROM bookings JOIN customers ON customers.id = bookings.customer_id WHERE customers.name = ?"},
            {"bill", Sends::KeptKey, br + "/invoices",
             [](const QString& m, int) {
                 return QJsonObject{{"items", QJsonArray{QJsonObject{{"type", "charge"}, {"description", m}, {"unitPrice", "250.00"}}}},
                                    {"payments", QJsonArray{QJsonObject{{"method", "cash"}, {"amount", "250.00"}}}}};
             },
             "SELECT count(*) FROM invoice_items WHERE description = ?"},
            {"payment", Sends::KeptKey, b + QStringLiteral("/invoices/%1/payments").arg(billId),
             [](const QString& m, int) { return QJsonObject{{"method", "upi"}, {"amount", "1.00"}, {"reference", m}}; },
             "SELECT count(*) FROM payments WHERE reference = ?"},
            {"refund", Sends::KeptKey, b + QStringLiteral("/payments/%1/refund").arg(paymentId),
             [](const QString& m, int) { return QJsonObject{{"amount", "1.00"}, {"reason", m}}; },
             "SELECT count(*) FROM refunds WHERE reason = ?"},
            {"expense", Sends::KeptKey, b + "/expenses",
             [&](const QString& m, int) {
                 return QJsonObject{{"branchId", branchId}, {"categoryId", double(category)},
                                    {"date", today}, {"amount", "12.00"}, {"description", m},
                                    {"paymentMethod", "upi"}, {"fromCashRegister", false}};
             },
             "SELECT count(*) FROM expenses WHERE description = ?"},
            {"purchase", Sends::KeptKey, br + "/purchases",
             [&](const QString& m, int) {
                 return QJsonObject{{"supplierId", QJsonValue::Null}, {"reference", m},
                                    {"items", QJsonArray{QJsonObject{{"productId", double(product)}, {"quantity", "1"}, {"unitCost", "2.00"}}}},
                                    {"recordExpense", false}, {"paymentMethod", "cash"}, {"fromCashRegister", false}};
             },
             "SELECT count(*) FROM purchases WHERE reference = ?"},
            // Each charge has an amount of its own on one bill; the machine is freed of the last one first.
            {"card machine charge", Sends::KeptKey, b + QStringLiteral("/invoices/%1/terminal-charges").arg(billId),
             [&](const QString&, int n) {
                 return QJsonObject{{"terminalId", double(machine)}, {"amount", Money(100 + n, "INR").toApi()}, {"mode", "any"}};
             },
             chargesOfBill, [](const QString&, int n) { return QString::number(100 + n); },
             [&] {
                 auto lock = m_server->store().lock();
                 lock.db().run("UPDATE terminal_charges SET status = 'cancelled' WHERE terminal_id = ? AND status = 'pending'", machine);
             }},
            {"booking", Sends::KeptKey, br + "/bookings",
             [&](const QString& m, int n) {
                 return QJsonObject{{"type", "scheduled"}, {"serviceIds", QJsonArray{service}}, {"startAt", freeStart()},
                                    {"customer", QJsonObject{{"name", m}, {"phone", phone(95, n)}}}};
             },
             "SELECT count(*) FROM bookings JOIN customers ON customers.id = bookings.customer_id WHERE customers.name = ?"},
            {"campaign", Sends::KeptKey, b + "/campaigns",
             [](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"template", "festival_offer"}, {"lang", "en"},
                                    {"params", QJsonArray{"20% off"}}, {"audience", QJsonObject{{"segment", "vip"}}}};
             },
             "SELECT count(*) FROM campaigns WHERE name = ?"},
            {"membership sale", Sends::KeptKey, QString(), // the path is the customer's, below
             [&](const QString&, int) { return QJsonObject{{"planId", double(plan)}, {"branchId", branchId}}; },
             "SELECT count(*) FROM customer_memberships WHERE customer_id = ?",
             [&](const QString&, int) { return QString::number(members.value(sales++ % members.size())); }},
            {"customer", Sends::KeptKey, b + "/customers", [](const QString& m, int) { return QJsonObject{{"name", m}}; },
             "SELECT count(*) FROM customers WHERE name = ?"},
            {"supplier", Sends::KeptKey, b + "/suppliers",
             [](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"contactName", ""}, {"phone", QJsonValue::Null}, {"email", ""},
                                    {"taxId", ""}, {"address", ""}};
             },
             "SELECT count(*) FROM suppliers WHERE name = ?"},
            {"cash in", Sends::KeptKey, br + "/cash-register/movements",
             [](const QString& m, int) { return QJsonObject{{"type", "pay_in"}, {"amount", "1.00"}, {"note", m}}; },
             "SELECT count(*) FROM cash_movements WHERE note = ?"},
            {"product", Sends::KeptKey, b + "/products",
             [](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"sku", ""}, {"barcode", ""}, {"unit", "pcs"}, {"sellingPrice", "10.00"},
                                    {"purchasePrice", "5.00"}, {"categoryId", QJsonValue::Null},
                                    {"supplierId", QJsonValue::Null}, {"retail", true}};
             },
             "SELECT count(*) FROM products WHERE name = ?"},
            {"stock adjustment", Sends::KeptKey, br + "/stock-adjustments",
             [&](const QString& m, int) { return QJsonObject{{"productId", double(product)}, {"reason", m}, {"quantity", "+1"}}; },
             "SELECT count(*) FROM stock_movements WHERE note = ?"},
            {"service", Sends::KeptKey, b + "/services",
             [&](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"categoryId", double(serviceCategory)}, {"price", "300"},
                                    {"discountedPrice", QJsonValue::Null}, {"durationMinutes", 30},
                                    {"taxRateId", QJsonValue::Null}, {"description", ""}, {"homeService", false},
                                    {"status", "active"}};
             },
             "SELECT count(*) FROM services WHERE name = ?"},
            {"package", Sends::KeptKey, b + "/packages",
             [&](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"price", "500.00"}, {"description", ""}, {"serviceIds", QJsonArray{service}}};
             },
             "SELECT count(*) FROM packages WHERE name = ?"},
            {"membership plan", Sends::KeptKey, b + "/membership-plans",
             [](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"price", "999.00"}, {"durationDays", 30}, {"discountPercent", "5"}};
             },
             "SELECT count(*) FROM membership_plans WHERE name = ?"},
            {"loyalty adjustment", Sends::KeptKey, b + QStringLiteral("/customers/%1/loyalty/adjust").arg(loyal),
             [](const QString& m, int) { return QJsonObject{{"points", 5}, {"note", m}}; },
             "SELECT count(*) FROM loyalty_points WHERE note = ?"},
            {"offer", Sends::KeptKey, b + "/offers",
             [](const QString& m, int n) {
                 return QJsonObject{{"name", m}, {"code", QStringLiteral("FAULT%1").arg(n)}, {"type", "percent"},
                                    {"value", "10"}, {"maxDiscount", QJsonValue::Null}, {"minAmount", "0"},
                                    {"startsOn", "2024-01-01"}, {"endsOn", "2030-12-31"}, {"weekdays", QJsonArray{}},
                                    {"audience", "all"}, {"appliesTo", "all"}, {"perCustomerLimit", QJsonValue::Null},
                                    {"usageLimit", QJsonValue::Null}, {"showInMarketplace", false}};
             },
             "SELECT count(*) FROM offers WHERE name = ?"},
            {"employee", Sends::KeptKey, b + "/employees",
             [&](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"designation", ""}, {"commissionPercent", "0"}, {"homeService", false},
                                    {"salaryAmount", QJsonValue::Null}, {"salaryPeriod", "monthly"},
                                    {"branchId", branchId}, {"serviceIds", QJsonArray{}}};
             },
             "SELECT count(*) FROM employees WHERE name = ?"},
        };
        auto flowOf = [&](const QString& name) -> const Flow& {
            for (const Flow& flow : flows)
                if (flow.name == name)
                    return flow;
            return flows.front();
        };

        // TAVIMO_FAULT_SEED draws another storm; each seed gives the same faults every run.
        const int seed =
            qEnvironmentVariableIsSet("TAVIMO_FAULT_SEED") ? qEnvironmentVariableIntValue("TAVIMO_FAULT_SEED") : 23;
        qInfo("seed %d, %d actions", seed, rounds);
        proxy.setRandom(std::uint64_t(seed), 45,
                        {Fault::DropBeforeCommit, Fault::DropAfterCommit, Fault::LateRequest, Fault::LateAnswer,
                         Fault::BadGateway, Fault::Unavailable, Fault::BadGatewayAfterCommit},
                        "POST", "/businesses/");
        proxy.addRule({"POST", "/auth/refresh", Fault::Unavailable, 3});

        // One action's presses so far: its path and body, the key of its last press and whether that press
        // got a definite answer.
        struct Pressing {
            QString path;
            QJsonObject body;
            QString key;
            bool unknown = true;
        };
        auto press = [&](const Flow&, Action& action, Pressing& p) {
            p.key = p.key.isEmpty() || !p.unknown ? ApiClient::newIdempotencyKey() : p.key;
            try {
                run(api.post(p.path, p.body, p.key));
                action.told = Told::Done;
                p.unknown = false;
            } catch (const ApiException& error) {
                p.unknown = outcomeUnknown(error);
                // The charge dialog follows the charge the machine is already busy with.
                if (error.code() == QLatin1String("terminal_busy")) {
                    action.told = Told::Done;
                    p.unknown = false;
                } else if (!p.unknown) {
                    action.told = Told::Failed;
                    qInfo("%s refused: %d %s", qPrintable(action.marker), error.statusCode(),
                          qPrintable(error.displayText()));
                }
            }
        };

        QList<Action> actions;
        QMap<int, Pressing> unsettled; // by action
        for (int n = 0; n < rounds; ++n) {
            const Flow& flow = flows[n % flows.size()];
            Action action{flow.name, QStringLiteral("Fault %1 %2").arg(flow.name).arg(n), Told::Failed, {}, {}};
            action.probe = flow.probe ? flow.probe(action.marker, n) : action.marker;
            if (flow.before)
                flow.before();
            Pressing p{flow.path.isEmpty() ? b + QStringLiteral("/customers/%1/memberships").arg(action.probe) : flow.path,
                       flow.body(action.marker, n), {}, true};
            for (int attempt = 0; attempt < (flow.sends == Sends::Outbox ? 1 : 3) && p.unknown; ++attempt)
                press(flow, action, p);
            if (p.unknown && flow.sends == Sends::Outbox) {
                const OutboxItem item = run(state.outbox().add(p.path, p.body, action.marker, p.key));
                action.told = Told::Drafted;
                action.draftId = item.id;
            } else if (p.unknown) {
                unsettled.insert(actions.size(), p);
            }
            actions << action;
            if (n % 9 == 4)
                m_server->expireAccessTokens(); // the next call refreshes, and some refreshes are refused
            if (n % 14 == 13)
                restartService(proxy);
        }
        qInfo("faults: %s", proxy.summary().c_str());

        proxy.clear();
        QTest::qWait(1500); // requests held back past the time limit reach the service
        for (auto it = unsettled.begin(); it != unsettled.end(); ++it)
            press(flowOf(actions[it.key()].flow), actions[it.key()], it.value());
        flushAll(state.outbox());
        auto rows = [&](const Action& a) { return count(flowOf(a.flow).count.c_str(), a.probe); };
        int duplicates, lost, failedExists, doneMissing;
        const QString faults = tally(actions, rows, state.outbox(), duplicates, lost, failedExists, doneMissing);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QVERIFY(proxy.injected().size() >= 5);
    }

    // The walk-in dialog itself under each fault: what it shows the desk agrees with the queue once the
    // outbox has been sent.
    void walkInDialogUnderEachFault_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("answered") << int(Fault::Pass);
        QTest::newRow("dropped before the service") << int(Fault::DropBeforeCommit);
        QTest::newRow("dropped after the service") << int(Fault::DropAfterCommit);
        QTest::newRow("answer after the time limit") << int(Fault::LateAnswer);
        QTest::newRow("request after the time limit") << int(Fault::LateRequest);
        QTest::newRow("502 from the gateway") << int(Fault::BadGateway);
        QTest::newRow("503 from the gateway") << int(Fault::Unavailable);
        QTest::newRow("502 after the service did it") << int(Fault::BadGatewayAfterCommit);
    }
    void walkInDialogUnderEachFault() {
        QFETCH(int, fault);
        test::TestServer& server = dialogServer();
        test::FaultProxy proxy(server.port());
        proxy.setDelay(1200);
        test::SignedIn app(server, {.answerTimeout = 700, .baseUrl = proxy.baseUrl()});
        ManagerState& state = app.state();
        Settings::instance().remove(Settings::outboxKey);
        run(state.outbox().load());
        QWidget* top = app.window();

        std::optional<bool> answer;
        bool done = false;
        openInto(app.scope(), &answer, &done);
        auto* dialog = top->findChild<WalkInDialog*>();
        QVERIFY(dialog);
        QSignalSpy loaded(dialog, &WalkInDialog::loaded);
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        const QString marker = QStringLiteral("Walk-in fault %1").arg(fault);
        QTest::keyClicks(shown<QLineEdit>(dialog, QStringLiteral("Mobile number")),
                         QStringLiteral("96%1").arg(fault, 8, 10, QChar('0')));
        QTest::keyClicks(shown<QLineEdit>(dialog, QStringLiteral("Name")), marker);
        QPushButton* chip = nullptr; // the first service or package shown (one with a price)
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (!chip && b->property("chip").toBool() && b->isVisible() && b->accessibleName().contains(QChar(0x20b9)))
                chip = b;
        QStringList chips;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            chips << b->accessibleName() + (b->isVisible() ? "" : " (hidden)") + (b->property("chip").toBool() ? " chip" : "");
        QVERIFY2(click(chip), qPrintable(chips.join(", ")));

        proxy.addRule({"POST", "/walk-ins", Fault(fault), 1});
        QSignalSpy submitted(dialog, &WalkInDialog::submitted);
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("addToQueue"))));
        QVERIFY(submitted.wait(8000));
        QTest::qWait(50);
        Action action{"walk-in", marker, Told::Failed, {}};
        if (done && answer == std::optional<bool>(false) && state.outbox().pending() == 1) {
            action.told = Told::Drafted;
            action.draftId = state.outbox().items().first().id;
        } else if (!done && dialog->state().result) {
            action.told = Told::Done;
        }
        proxy.clear();
        flushAll(state.outbox());
        auto rows = [&](const Action& a) {
            auto lock = server.server().store().lock();
            return lock.db()
                .integer("SELECT count(*) FROM bookings JOIN customers ON customers.id = bookings.customer_id "
                         "WHERE customers.name = ?",
                         a.marker.toStdString())
                .value_or(-1);
        };
        int duplicates, lost, failedExists, doneMissing;
        const QString faults = tally({action}, rows, state.outbox(), duplicates, lost, failedExists, doneMissing);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        if (state.outbox().items().size())
            run(state.outbox().discard(state.outbox().items().first()));
    }

    // The appointment and purchase dialogs, which choose their own key per press: one fault on the first
    // "Book" or "Save", then the desk presses again after the error as it would. The service ends with the
    // record once if the dialog closed as done, and none if it stayed with an error.
    void keyedDialogsPressedAgain_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("fault");
        const std::pair<const char*, Fault> faults[] = {
            {"dropped before the service", Fault::DropBeforeCommit},
            {"dropped after the service", Fault::DropAfterCommit},
            {"answer after the time limit", Fault::LateAnswer},
            {"502 after the service did it", Fault::BadGatewayAfterCommit},
        };
        for (const char* dialog : {"appointment", "purchase"})
            for (const auto& [name, fault] : faults)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(dialog, name))) << QString(dialog) << int(fault);
    }
    void keyedDialogsPressedAgain() {
        QFETCH(QString, dialog);
        QFETCH(int, fault);
        test::TestServer& server = dialogServer();
        test::FaultProxy proxy(server.port());
        proxy.setDelay(1200);
        test::SignedIn app(server, {.answerTimeout = 700, .baseUrl = proxy.baseUrl()});
        ManagerState& state = app.state();
        QWidget* top = app.window();
        auto rows = [&](const char* sql, const QString& probe) {
            auto lock = server.server().store().lock();
            return lock.db().integer(sql, probe.toStdString()).value_or(-1);
        };

        std::optional<bool> answer;
        bool done = false;
        QWidget* form = nullptr;
        QPushButton* press = nullptr;
        const char* ended = nullptr;
        const char* sql = nullptr;
        QString probe;
        if (dialog == QLatin1String("appointment")) {
            openAppointment(app.scope(), QDate::currentDate().addDays(3), &answer, &done);
            auto* booking = top->findChild<AppointmentDialog*>();
            QVERIFY(booking);
            QTRY_VERIFY(!booking->state().services.isEmpty());
            booking->toggleService(booking->state().services.first().value("id").toInteger());
            QTRY_VERIFY(!booking->state().loadingTimes && !booking->state().times.isEmpty());
            // Each row its own time, so an earlier row's booking does not take this one's.
            booking->chooseStart(booking->state().times.value(fault).value("start").toString());
            probe = QStringLiteral("Booking fault %1").arg(fault);
            booking->nameField()->setText(probe);
            booking->phoneField()->setText(QStringLiteral("94%1").arg(fault, 8, 10, QChar('0')));
            form = booking;
            press = booking->bookButton();
            ended = SIGNAL(bookingEnded());
            sql = "SELECT count(*) FROM bookings JOIN customers ON customers.id = bookings.customer_id "
                  "WHERE customers.name = ?";
        } else {
            const QJsonArray products = run(state.api().get(state.b() + "/products", {{"branchId", QString::number(state.branchId().value_or(0))}}))
                                         .value("products")
                                         .toArray();
            QVERIFY(!products.isEmpty());
            openPurchase(app.scope(), state, &answer, &done);
            auto* purchase = top->findChild<PurchaseDialog*>();
            QVERIFY(purchase);
            purchase->addLine(products.first().toObject());
            purchase->setLine(0, "1", "3.00");
            purchase->setExpense(false);
            probe = QStringLiteral("Purchase fault %1").arg(fault);
            QLineEdit* reference = shown<QLineEdit>(purchase, QStringLiteral("Supplier bill no. (optional)"));
            QVERIFY(reference);
            reference->setText(probe);
            form = purchase;
            press = purchase->saveButton();
            ended = SIGNAL(saveEnded());
            sql = "SELECT count(*) FROM purchases WHERE reference = ?";
        }

        proxy.addRule({"POST", dialog == QLatin1String("appointment") ? "/bookings" : "/purchases", Fault(fault), 1});
        QSignalSpy first(form, ended);
        QVERIFY(click(press));
        QTRY_VERIFY_WITH_TIMEOUT(first.count() == 1 || done, 8000);
        QTest::qWait(1300); // an answer held back past the limit has left by now
        if (!done) {
            QVERIFY(click(press)); // the desk tries again after the error
            QTRY_VERIFY_WITH_TIMEOUT(first.count() == 2 || done, 8000);
        }
        Action action{dialog, probe, done && answer.value_or(false) ? Told::Done : Told::Failed, {}, probe};
        int duplicates, lost, failedExists, doneMissing;
        const QString faults = tally(
            {action}, [&](const Action& a) { return rows(sql, a.probe); }, state.outbox(), duplicates, lost,
            failedExists, doneMissing);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // The program killed while it sends its outbox, after the service took one draft and before the answer
    // came, then started again on the same stored queue: every draft ends in the service once.
    void killedDuringFlush() {
        test::FaultProxy proxy(m_server->port());
        const QString settingsFile = m_dir.filePath("child-settings.ini");
        Settings::useFile(settingsFile);
        const qint64 ownerId = m_demo->ownerUserId;
        const QString b = QStringLiteral("/businesses/%1").arg(m_demo->salonId);
        QStringList markers;
        {
            Outbox outbox(nullptr);
            outbox.setScope(ownerId, m_demo->salonId);
            run(outbox.load());
            for (int i = 0; i < 6; ++i) {
                markers << QStringLiteral("Killed flush %1").arg(i);
                run(outbox.add(b + "/customers", QJsonObject{{"name", markers.last()}}, markers.last(), QString()));
            }
        }
        // The first two go through; the third is done by the service and its answer held.
        proxy.addRule({"POST", "/customers", Fault::Pass, 2});
        proxy.addRule({"POST", "/customers", Fault::Hold, 1});
        auto startChild = [&](QProcess& child) {
            child.setProgram(QStringLiteral(TAVIMO_OUTBOX_CHILD));
            child.setArguments({proxy.baseUrl(), settingsFile, QString::fromStdString(m_demo->ownerEmail),
                                QString::fromStdString(kPassword)});
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start();
            QVERIFY(child.waitForStarted(5000));
        };
        {
            QProcess child;
            startChild(child);
            QVERIFY2(proxy.waitHeld(1, 15000), proxy.summary().c_str());
            child.kill();
            QVERIFY(child.waitForFinished(5000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        }
        proxy.release();
        proxy.clear();
        QCOMPARE(count("SELECT count(*) FROM customers WHERE name = ?", markers[2]), 1); // done, never told
        {
            QProcess child;
            startChild(child);
            QVERIFY(child.waitForFinished(20000));
            const QString out = QString::fromUtf8(child.readAllStandardOutput());
            QVERIFY2(child.exitCode() == 0, qPrintable(out));
            qInfo("second run: %s", qPrintable(out.trimmed()));
        }
        for (const QString& marker : markers)
            QVERIFY2(count("SELECT count(*) FROM customers WHERE name = ?", marker) == 1, qPrintable(marker));
        Settings::useFile(settingsFile); // read what the child left
        Outbox left(nullptr);
        left.setScope(ownerId, m_demo->salonId);
        run(left.load());
        QCOMPARE(left.items().size(), 0);
    }
};

QTEST_MAIN(TestFaultFlows)
#include "test_fault_flows.moc"
