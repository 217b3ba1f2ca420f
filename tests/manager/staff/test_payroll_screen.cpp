// The payroll page against the stand-in service: the month it asks for, the notice line, the row's day
// counts and buttons by status, the edit form's checks and body, the four ways to pay, the payslip handed
// to the print dialog, and working out a month.

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/payroll_row.h"
#include "manager/staff/payroll_rows.h"
#include "manager/staff/payroll_screen.h"
#include "manager/staff/payroll_text.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <ctime>

using namespace tavimo;
using tavimo::test::run;

namespace {

QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The accessible names of the row's shown buttons, in order.
QStringList buttonsOf(PayrollRow* row) {
    QStringList names;
    for (QAbstractButton* b : row->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(row))
            names << (b->text().isEmpty() ? b->accessibleName() : b->text());
    return names;
}

QCoro::Task<void> noReload() { co_return; }

}  // namespace

class TestPayrollScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;

    PayrollScreen* showPage(test::SignedIn& app, bool dark = false) {
        app.window(dark, QSize(1280, 860));
        auto* page = new PayrollScreen(app.scope());
        app.scope()->layout()->addWidget(page);
        return page;
    }
    static QList<PayrollRow*> rowsOf(PayrollScreen* page) {
        QList<PayrollRow*> rows;
        if (auto* loader = page->findChild<Loader*>(); loader && loader->page())
            rows = loader->page()->findChildren<PayrollRow*>();
        return rows;
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    void cleanup() { Clock::reset(); }

    void months_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("December 2026") << QDate(2026, 12, 14) << 0 << "2026-12-01" << "2026-12-31";
        QTest::newRow("February of a leap year") << QDate(2028, 2, 10) << 0 << "2028-02-01" << "2028-02-29";
        QTest::newRow("back from January 2027") << QDate(2027, 1, 31) << -1 << "2026-12-01" << "2026-12-31";
        QTest::newRow("on from December 2026") << QDate(2026, 12, 1) << 1 << "2027-01-01" << "2027-01-31";
    }
    void months() {
        QFETCH(QDate, today);
        QFETCH(int, step);
        QFETCH(QString, from);
        QFETCH(QString, to);
        Clock::setNow(QDateTime(today, QTime(10, 0)));
        test::SignedIn owner(*server);
        PayrollScreen* page = showPage(owner);
        if (step < 0)
            page->previousMonth();
        if (step > 0)
            page->nextMonth();
        QCOMPARE(page->from().toString(Qt::ISODate), from);
        QCOMPARE(page->to().toString(Qt::ISODate), to);
        QCOMPARE(page->bodyKey(), QStringLiteral("payroll-") + from + QStringLiteral("-0"));
        const QString path = QStringLiteral("/api/v1/businesses/%1/payroll").arg(server->salonId());
        QString query;
        QTRY_VERIFY([&] {
            // Another month's load may finish later: look for this one among them.
            for (const auto& r : server->requests())
                if (r.method == QLatin1String("GET") && r.path == path && r.query.contains(QStringLiteral("from=") + from))
                    query = r.query;
            return !query.isEmpty();
        }());
        QVERIFY2(query.contains(QStringLiteral("to=") + to), qPrintable(query));
    }

    void texts_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("whole days, no leave") << R"({"daysWorked":22,"leaveDays":0})" << "22 days worked";
        QTest::newRow("half days as text") << R"({"daysWorked":"21.5","leaveDays":"1.5"})" << "21.5 days worked · 1.5 days leave";
        QTest::newRow("leave written \"0\"") << R"({"daysWorked":3,"leaveDays":"0"})" << "3 days worked";
        QTest::newRow("missing and unreadable") << R"({"leaveDays":"x"})" << "0 days worked";
    }
    void texts() {
        QFETCH(QString, record);
        QFETCH(QString, line);
        QCOMPARE(PayrollRow::daysLine(json(record)), line);
    }

    void notice() {
        QCOMPARE(payroll_text::withoutRecordNotice(1),
                 QStringLiteral("1 employee has no record for this month yet. Press \"Work out payroll\" to add them."));
        QCOMPARE(payroll_text::withoutRecordNotice(3),
                 QStringLiteral("3 employees have no record for this month yet. Press \"Work out payroll\" to add them."));
    }

    void editForm_data() {
        QTest::addColumn<QString>("salary");
        QTest::addColumn<QString>("incentives");
        QTest::addColumn<QString>("deductions");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("body");
        QTest::newRow("blanks are 0, a blank note is null")
            << "15000.00" << " " << "" << "   " << ""
            << R"({"baseSalary":"15000.00","deductions":"0.00","incentives":"0.00","note":null})";
        QTest::newRow("grouped and trimmed") << " 1,500 " << "250.5" << "1,000" << "  Advance  " << ""
                                             << R"({"baseSalary":"1500.00","deductions":"1000.00","incentives":"250.50","note":"Advance"})";
        QTest::newRow("salary unreadable") << "abc" << "-5" << "" << "" << "Salary: enter an amount, for example 15000." << "";
        QTest::newRow("negative incentives") << "100" << "-5" << "" << "" << "Incentives: enter an amount or leave it empty." << "";
        QTest::newRow("deductions unreadable") << "100" << "" << "1.234" << "" << "Deductions: enter an amount or leave it empty." << "";
    }
    void editForm() {
        QFETCH(QString, salary);
        QFETCH(QString, incentives);
        QFETCH(QString, deductions);
        QFETCH(QString, note);
        QFETCH(QString, error);
        QFETCH(QString, body);
        const auto shown = payroll_text::editError(salary, incentives, deductions, QStringLiteral("INR"));
        QCOMPARE(shown.value_or(QString()), error);
        const auto sent = payroll_text::editBody(salary, incentives, deductions, note, QStringLiteral("INR"));
        QCOMPARE(sent ? QString::fromUtf8(QJsonDocument(*sent).toJson(QJsonDocument::Compact)) : QString(), body);
    }

    void payChoices_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("drawer");
        QTest::newRow("bank") << "bank_transfer" << "bank_transfer" << false;
        QTest::newRow("upi") << "upi" << "upi" << false;
        QTest::newRow("cash") << "cash" << "cash" << false;
        QTest::newRow("from the drawer") << "cash_drawer" << "cash" << true;
    }
    void payChoices() {
        QFETCH(QString, choice);
        QFETCH(QString, method);
        QFETCH(bool, drawer);
        const QJsonObject body = PayrollRow::payBody(choice);
        QCOMPARE(body.value(QStringLiteral("paymentMethod")).toString(), method);
        QCOMPARE(body.value(QStringLiteral("fromCashRegister")).toBool(), drawer);
    }

    // Last month of the demo: eight rows with the notice; buttons by status; the payslip goes to the print
    // dialog under its job name; paying an approved one and approving the draft reload the month.
    void lastMonth() {
        test::SignedIn owner(*server);
        for (bool dark : {false, true}) {
            PayrollScreen* page = showPage(owner, dark);
            page->previousMonth();
            QTRY_COMPARE_WITH_TIMEOUT(rowsOf(page).size(), 8, 5000);
            auto* notice = page->findChild<QLabel*>(QStringLiteral("notice"));
            QVERIFY(notice && notice->text().startsWith(QStringLiteral("1 employee has no record")));
            QTest::qWait(50);
            test::saveShot(page->window(), dark ? QStringLiteral("payroll-dark") : QStringLiteral("payroll"));
        }
        PayrollScreen* page = showPage(owner);
        page->previousMonth();
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(page).size(), 8, 5000);
        QHash<QString, PayrollRow*> byStatus;
        for (PayrollRow* row : rowsOf(page))
            byStatus.insert(row->record().value(QStringLiteral("status")).toString(), row);
        QCOMPARE(buttonsOf(byStatus.value("paid")), QStringList{"Payslip (print or save as PDF)"});
        QCOMPARE(buttonsOf(byStatus.value("approved")),
                 (QStringList{"Pay", "Payslip (print or save as PDF)", "Remove"}));
        QCOMPARE(buttonsOf(byStatus.value("draft")),
                 (QStringList{"Incentives, deductions, note", "Approve", "Payslip (print or save as PDF)", "Remove"}));

        PayrollRow* paid = byStatus.value("paid");
        run(paid->payslip());
        QCOMPARE(plugins.print.jobNames.last(),
                 QStringLiteral("Payslip ") + paid->record().value("employee").toString() + QLatin1Char(' ') +
                     paid->record().value("periodStart").toString());
        QVERIFY(plugins.print.lastPdf.startsWith("%PDF"));

        // Pay: the choice dialog, then "UPI".
        PayrollRow* approved = byStatus.value("approved");
        const QString name = approved->record().value("employee").toString();
        approved->pay();
        DialogHost* host = DialogHost::of(page);
        QTRY_VERIFY(host->topContent() && host->topContent()->objectName() == QStringLiteral("payChoice"));
        QTest::qWait(50);
        test::saveShot(page->window(), QStringLiteral("payroll-pay"));
        QVERIFY(test::click(host->topContent()->findChild<QPushButton*>(QStringLiteral("upi"))));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (PayrollRow* row : rowsOf(page))
                    if (row->record().value("employee").toString() == name)
                        return row->record().value("status").toString() == QLatin1String("paid");
                return false;
            }(),
            5000);

        // The draft's edit form, shown and cancelled: the month is fetched again all the same.
        PayrollRow* draft = nullptr;
        for (PayrollRow* row : rowsOf(page))
            if (row->record().value("status").toString() == QLatin1String("draft"))
                draft = row;
        QVERIFY(draft);
        const int fetches = server->count(QStringLiteral("GET"), QStringLiteral("/businesses/%1/payroll").arg(server->salonId()));
        draft->edit();
        QTRY_VERIFY(host->topContent());
        auto* salary = host->topContent()->findChild<FormField*>();
        QVERIFY(salary);
        QVERIFY(salary->text().endsWith(QStringLiteral(".00")));
        QTest::qWait(50);
        test::saveShot(page->window(), QStringLiteral("payroll-edit"));
        QVERIFY(test::click(test::button(host->topContent(), QStringLiteral("Cancel"))));
        QTRY_VERIFY(server->count(QStringLiteral("GET"), QStringLiteral("/businesses/%1/payroll").arg(server->salonId())) > fetches);
    }

    // This month has nothing yet: the empty state; "Work out payroll" adds everyone and shows them.
    // A chain's month: the first rows are built at once, the others as they are scrolled into view, each
    // in its own place.
    void longPayrollBuildsRowsAsTheyAreShown() {
        test::SignedIn app(*server);
        QWidget* top = app.window(false, QSize(1280, 860));
        QJsonArray records;
        for (int i = 0; i < 120; ++i)
            records.append(QJsonObject{{"id", i + 1}, {"employee", QStringLiteral("Employee %1").arg(i + 1)},
                                       {"status", i % 3 == 2 ? "paid" : "draft"}, {"baseSalary", "25000.00"},
                                       {"commission", "0.00"}, {"incentives", "0.00"}, {"deductions", "0.00"},
                                       {"netPay", "25000.00"}, {"daysWorked", 22}, {"leaveDays", 0}});
        QWidget* page = PayrollScreen::build(app.scope(), QJsonObject{{"records", records}}, &noReload);
        app.scope()->layout()->addWidget(page);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        auto* rows = page->findChild<PayrollRows*>();
        QVERIFY(rows);
        QCOMPARE(rows->count(), 120);
        QVERIFY2(rows->built() < 60, qPrintable(QString::number(rows->built())));
        const auto names = [&] {
            QStringList out;
            for (PayrollRow* row : page->findChildren<PayrollRow*>())
                out << row->accessibleName();
            return out;
        };
        QVERIFY(names().contains("Employee 1"));
        QVERIFY(!names().contains("Employee 120"));
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("payrollRows"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(names().contains("Employee 120"));
        PayrollRow* last = nullptr;
        for (PayrollRow* row : page->findChildren<PayrollRow*>())
            if (row->accessibleName() == QLatin1String("Employee 120"))
                last = row;
        // Built where its place was: the last row at the foot of the list, in view.
        QVERIFY(last->isVisible());
        const QRect shown = QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        QVERIFY2(scroll->viewport()->rect().intersects(shown), qPrintable(QStringLiteral("%1").arg(shown.top())));
        QCOMPARE(buttonsOf(last), QStringList({"Payslip (print or save as PDF)"}));
    }

    void workOutThisMonth() {
        test::SignedIn owner(*server);
        PayrollScreen* page = showPage(owner);
        QTRY_VERIFY_WITH_TIMEOUT(test::shownTexts(page).contains(QStringLiteral("No payroll for this month yet")), 5000);
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("notice")));
        QTest::qWait(50);
        test::saveShot(page->window(), QStringLiteral("payroll-empty"));
        run(page->workOut());
        QVERIFY(!page->busy());
        QCOMPARE(page->bodyKey(), QStringLiteral("payroll-") + page->from().toString(Qt::ISODate) + QStringLiteral("-1"));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(page).size(), 9, 5000);
    }
};

QTEST_MAIN(TestPayrollScreen)
#include "test_payroll_screen.moc"
