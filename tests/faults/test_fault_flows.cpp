// The front desk's creating calls through a proxy that fails on purpose (drops before and after the service
// committed, answers past the time limit, 502/503 from a gateway, also after the work was done, refused
// token refreshes) and through restarts of the service, with the outbox on. At the end the service's own
// rows are counted against what the user was told: no duplicates, no lost drafts, nothing told failed that
// exists, nothing told done that does not. Also the program killed in the middle of sending its outbox and
// started again on the same stored queue.

#include "api/api_client.h"
#include "api/session.h"
#include "manager/front_desk/walk_in_dialog.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "offline/outbox.h"
#include "platform/reduce_motion.h"
#include "platform/settings.h"
#include "support/fake_plugins.h"
#include "support/fault_proxy.h"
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
};

// One creating call of the front desk and back office: where it goes, its body carrying `marker`, and the
// query that counts the rows it made.
struct Flow {
    QString name;
    QString path;
    std::function<QJsonObject(const QString& marker, int n)> body;
    const char* count; // SQL with one parameter, the marker
};

bool outcomeUnknown(const ApiException& error) {
    const int status = error.statusCode();
    return error.isNetwork() || status >= 500 || status == 408 || status == 429 ||
           (status == 409 && error.code() == QLatin1String("in_progress"));
}

template <typename T = QWidget> T* shown(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible())
            return w;
    return nullptr;
}

bool click(QAbstractButton* button) {
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

QCoro::Task<void> openInto(QWidget* context, std::optional<bool>* answer, bool* done) {
    *answer = co_await WalkInDialog::open(context);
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
        qInfo("%d done, %d refused, %d drafted; duplicates %d, lost drafts %d, told failed but exists %d, "
              "told done but missing %d",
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

    // Every creating call, hundreds of times, through random faults, refused refreshes and restarts. Each
    // action is one press: one key, sent again under that key while the outcome is unknown (as the dialogs
    // do), put in the outbox when it stays unknown.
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
        const qint64 service = m_demo->serviceIds.front();
        // A bill to take payments on, and an expense category.
        const QJsonObject bill = run(api.post(br + "/invoices",
                                              QJsonObject{{"items", QJsonArray{QJsonObject{{"type", "charge"},
                                                                                           {"description", "Fault bill"},
                                                                                           {"unitPrice", "100000.00"}}}},
                                                          {"payments", QJsonArray{}}},
                                              ApiClient::newIdempotencyKey()));
        const qint64 billId = qint64(bill.value("invoice").toObject().value("id").toDouble());
        QVERIFY(billId > 0);
        std::int64_t category = 0;
        {
            auto lock = m_server->store().lock();
            category = lock.db().integer("SELECT min(id) FROM expense_categories WHERE business_id = ?",
                                         m_demo->salonId).value_or(0);
        }
        QVERIFY(category > 0);
        const QString today = QDate::currentDate().toString(Qt::ISODate);

        const QList<Flow> flows = {
            {"walk-in", br + "/walk-ins",
             [&](const QString& m, int n) {
                 return QJsonObject{{"customer", QJsonObject{{"name", m}, {"phone", QStringLiteral("97%1").arg(n, 8, 10, QChar('0'))}}},
                                    {"serviceIds", QJsonArray{service}},
                                    {"priority", false}};
             },
             "SELECT count(*) FROM bookings JOIN customers ON customers.id = bookings.customer_id WHERE customers.name = ?"},
            {"bill", br + "/invoices",
             [](const QString& m, int) {
                 return QJsonObject{{"items", QJsonArray{QJsonObject{{"type", "charge"}, {"description", m}, {"unitPrice", "250.00"}}}},
                                    {"payments", QJsonArray{QJsonObject{{"method", "cash"}, {"amount", "250.00"}}}}};
             },
             "SELECT count(*) FROM invoice_items WHERE description = ?"},
            {"payment", b + QStringLiteral("/invoices/%1/payments").arg(billId),
             [](const QString& m, int) { return QJsonObject{{"method", "upi"}, {"amount", "1.00"}, {"reference", m}}; },
             "SELECT count(*) FROM payments WHERE reference = ?"},
            {"expense", b + "/expenses",
             [&](const QString& m, int) {
                 return QJsonObject{{"branchId", state.branchId().value_or(0)}, {"categoryId", double(category)},
                                    {"date", today}, {"amount", "12.00"}, {"description", m},
                                    {"paymentMethod", "upi"}, {"fromCashRegister", false}};
             },
             "SELECT count(*) FROM expenses WHERE description = ?"},
            {"customer", b + "/customers", [](const QString& m, int) { return QJsonObject{{"name", m}}; },
             "SELECT count(*) FROM customers WHERE name = ?"},
            {"supplier", b + "/suppliers",
             [](const QString& m, int) {
                 return QJsonObject{{"name", m}, {"contactName", ""}, {"phone", QJsonValue::Null}, {"email", ""},
                                    {"taxId", ""}, {"address", ""}};
             },
             "SELECT count(*) FROM suppliers WHERE name = ?"},
            {"cash in", br + "/cash-register/movements",
             [](const QString& m, int) { return QJsonObject{{"type", "pay_in"}, {"amount", "1.00"}, {"note", m}}; },
             "SELECT count(*) FROM cash_movements WHERE note = ?"},
        };

        proxy.setRandom(23, 45,
                        {Fault::DropBeforeCommit, Fault::DropAfterCommit, Fault::LateRequest, Fault::LateAnswer,
                         Fault::BadGateway, Fault::Unavailable, Fault::BadGatewayAfterCommit},
                        "POST", "/businesses/");
        proxy.addRule({"POST", "/auth/refresh", Fault::Unavailable, 3});

        QList<Action> actions;
        const int rounds = qEnvironmentVariableIntValue("TAVIMO_FAULT_ACTIONS") > 0
                               ? qEnvironmentVariableIntValue("TAVIMO_FAULT_ACTIONS")
                               : 42;
        for (int n = 0; n < rounds; ++n) {
            const Flow& flow = flows[n % flows.size()];
            Action action{flow.name, QStringLiteral("Fault %1 %2").arg(flow.name).arg(n), Told::Failed, {}};
            const QJsonObject body = flow.body(action.marker, n);
            const QString key = ApiClient::newIdempotencyKey();
            bool unknown = true;
            for (int attempt = 0; attempt < 3 && unknown; ++attempt) {
                try {
                    run(api.post(flow.path, body, key));
                    action.told = Told::Done;
                    unknown = false;
                } catch (const ApiException& error) {
                    unknown = outcomeUnknown(error);
                    if (!unknown)
                        qInfo("%s refused: %d %s", qPrintable(action.marker), error.statusCode(),
                              qPrintable(error.displayText()));
                }
            }
            if (unknown) {
                const OutboxItem item = run(state.outbox().add(flow.path, body, action.marker, key));
                action.told = Told::Drafted;
                action.draftId = item.id;
            }
            actions << action;
            if (n % 9 == 4)
                m_server->expireAccessTokens(); // the next call refreshes, and some refreshes are refused
            if (n % 14 == 13)
                restartService(proxy);
        }
        qInfo("faults: %s", proxy.summary().c_str());

        proxy.clear();
        flushAll(state.outbox());
        int duplicates, lost, failedExists, doneMissing;
        const QString faults = tally(
            actions,
            [&](const Action& a) {
                for (const Flow& flow : flows)
                    if (flow.name == a.flow)
                        return count(flow.count, a.marker);
                return std::int64_t(-1);
            },
            state.outbox(), duplicates, lost, failedExists, doneMissing);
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
        static std::unique_ptr<test::TestServer> server;
        if (!server)
            server = std::make_unique<test::TestServer>();
        test::FaultProxy proxy(server->port());
        proxy.setDelay(1200);
        test::SignedIn app(*server, {.answerTimeout = 700, .baseUrl = proxy.baseUrl()});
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
            auto lock = server->server().store().lock();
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
