// The bill's product picker against the stand-in service: only active retail products, a live search
// whose older answers never replace a newer one, a failure said in place of the results, and the choice.

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "manager/app_state.h"
#include "manager/catalogue/product_picker.h"
#include "manager/catalogue/record_list_model.h"
#include "manager/catalogue/record_stream.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"

#include "catalogue_fixture.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tavimo;
using tavimo::test::Answer;

class TestProductPicker : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::SignedIn> app;
    QWidget* top = nullptr;
    Answer<QJsonObject> answer;
    ProductPicker* picker = nullptr;

    void open(bool dark = false, bool stock = false) {
        top = app->window(dark, QSize(1100, 800));
        answer = {};
        server->clearRequests();
        test::answerInto(stock ? pickStockProduct(app->scope(), app->state()) : pickProduct(app->scope(), app->state()),
                         &answer);
        picker = top->findChild<ProductPicker*>();
        QVERIFY(picker);
        QTRY_COMPARE(picker->showing(), QStringLiteral("list"));
    }
    QStringList names() const {
        QStringList out;
        for (const QJsonObject& p : picker->model()->records())
            out << p.value("name").toString();
        return out;
    }
    QStringList queries() const {
        QStringList out;
        for (const auto& r : server->requests())
            if (r.method == "GET" && r.path.endsWith("/products"))
                out << r.query;
        return out;
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    void init() { app = std::make_unique<test::SignedIn>(*server); }
    void cleanup() {
        server->server().setHandlerHook({});
        picker = nullptr;
        top = nullptr;
        app.reset();
    }

    // Active products sold to customers only: back-bar ones (retail false or not said) and inactive ones
    // never show, also when the search names them exactly.
    void listsActiveRetailProducts() {
        open();
        const QString branch = QString::number(*app->state().branchId());
        QCOMPARE(queries(), QStringList{"branchId=" + branch + "&status=active"});
        QCOMPARE(picker->model()->records().size(), 32);
        QVERIFY(!names().contains("Argan shampoo 1 L"));       // back-bar
        QVERIFY(!names().contains("Developer 20 vol 1 L"));    // not said
        QVERIFY(!names().contains("Sea salt spray 150 ml"));   // not on sale
        test::saveShot(top, QStringLiteral("catalogue-picker-light"));

        QTest::keyClicks(picker->searchField(), QStringLiteral("Argan shampoo 1"));
        QTRY_COMPARE(picker->showing(), QStringLiteral("empty"));
        QCOMPARE(picker->messageLabel()->text(), ProductPicker::noneFound);
        picker->searchField()->setText(QStringLiteral("   "));
        QTRY_COMPARE(picker->showing(), QStringLiteral("list"));
        QCOMPARE(queries().last(), "branchId=" + branch + "&status=active");  // blanks send no q
        picker->searchField()->setText(QStringLiteral("argan"));
        QTRY_COMPARE(names(), (QStringList{"Argan conditioner 250 ml", "Argan shampoo 250 ml"}));
        QCOMPARE(queries().last(), "branchId=" + branch + "&status=active&q=argan");

        // A click on a line answers with the product as the service sent it.
        const QRect first = picker->results()->visualRect(picker->model()->index(0));
        QTest::mouseClick(picker->results()->viewport(), Qt::LeftButton, {}, first.center());
        QTRY_VERIFY(answer.done);
        QVERIFY(answer.value);
        QCOMPARE(answer.value->value("name").toString(), QStringLiteral("Argan conditioner 250 ml"));
        QCOMPARE(answer.value->value("sellingPrice").toString(), QStringLiteral("580.00"));
    }

    // Typed quickly: the answer to the last text shows even when an earlier one comes later.
    void newestAnswerWins() {
        open(true);
        test::saveShot(top, QStringLiteral("catalogue-picker-dark"));
        std::atomic<int> seen{0};
        server->server().setHandlerHook([&seen](const std::string& method, const std::string& path) {
            if (method == "GET" && path.size() > 9 && path.substr(path.size() - 9) == "/products" && seen++ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
        });
        picker->searchField()->setText(QStringLiteral("x"));     // slow, finds nothing
        picker->searchField()->setText(QStringLiteral("comb"));  // fast
        QTRY_COMPARE(picker->showing(), QStringLiteral("list"));
        QCOMPARE(names(), QStringList{"Wide-tooth comb"});
        QTest::qWait(900);
        QCOMPARE(picker->showing(), QStringLiteral("list"));
        QCOMPARE(names(), QStringList{"Wide-tooth comb"});
    }

    // An answer replaced by the next keystroke stops being read: a stopped stream hands over nothing more, no
    // end, and still goes away; one left alone hands over every record and its end.
    void aStoppedStreamStopsReading_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("left to the end") << false;
        QTest::newRow("stopped at once") << true;
    }
    void aStoppedStreamStopsReading() {
        QFETCH(bool, stop);
        constexpr int total = 60000;
        QByteArray reply = "{\"products\":[";
        for (int i = 0; i < total; ++i)
            reply += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i + 1) + R"(,"name":"Product"})";
        reply += "]}";
        auto* stream = new RecordStream(std::move(reply), QLatin1String("products"));
        QPointer<RecordStream> alive = stream;
        int records = 0;
        bool finished = false;
        QObject context;
        connect(stream, &RecordStream::records, &context, [&records](QList<QJsonObject> batch) { records += int(batch.size()); });
        connect(stream, &RecordStream::finished, &context, [&finished](bool, const QString&) { finished = true; });
        stream->start();
        if (stop)
            stream->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);  // the worker is done and the stream deleted itself
        QCoreApplication::processEvents();
        QCOMPARE(finished, !stop);
        if (stop)
            QVERIFY2(records < total, qPrintable(QString::number(records)));
        else
            QCOMPARE(records, total);
    }

    // A barcode scanner types the code and presses Enter, often before the answer is in: the one product
    // found is picked then. With several found, Enter waits for the user's choice.
    void scannersEnterPicksTheOneMatch_data() {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<bool>("stock");
        QTest::newRow("answer already in") << false << false;
        QTest::newRow("Enter before the answer") << true << false;
        QTest::newRow("purchase chooser") << true << true;
    }
    void scannersEnterPicksTheOneMatch() {
        QFETCH(bool, slow);
        QFETCH(bool, stock);
        QString barcode;
        const QJsonObject listed = test::run(app->api().get(app->state().b() + "/products",
                                                            {{"branchId", QString::number(*app->state().branchId())}}));
        for (const QJsonValue& p : listed.value("products").toArray())
            if (p["name"].toString() == "Wide-tooth comb")
                barcode = p["barcode"].toString();
        QVERIFY(!barcode.isEmpty());
        open(false, stock);
        QTest::keyClicks(picker->searchField(), QStringLiteral("a"));
        QTRY_VERIFY(picker->model()->rowCount() > 1);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);  // several: nothing is picked
        QTest::qWait(50);
        QVERIFY(!answer.done);
        if (slow)
            server->server().setHandlerHook([](const std::string& method, const std::string& path) {
                if (method == "GET" && path.size() > 9 && path.substr(path.size() - 9) == "/products")
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
            });
        picker->searchField()->setText(barcode);
        if (!slow)
            QTRY_COMPARE(names(), QStringList{"Wide-tooth comb"});
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_VERIFY(answer.done);
        QVERIFY(answer.value);
        QCOMPARE(answer.value->value("name").toString(), QStringLiteral("Wide-tooth comb"));
    }

    // The purchase's chooser: the same search and rows, every product of the branch (back-bar and not on
    // sale too), no price.
    void stockChooserListsEveryProduct() {
        open(false, true);
        const QString branch = QString::number(*app->state().branchId());
        QCOMPARE(queries(), QStringList{"branchId=" + branch});
        QCOMPARE(picker->objectName(), QStringLiteral("productChooser"));
        QVERIFY(names().contains("Argan shampoo 1 L"));
        QVERIFY(names().contains("Sea salt spray 150 ml"));
        QCOMPARE(picker->findChild<DialogFrame*>()->titleLabel()->text(), QStringLiteral("Which product?"));
        test::saveShot(top, QStringLiteral("catalogue-chooser-light"));
        picker->searchField()->setText(QStringLiteral("nothing like it"));
        QTRY_COMPARE(picker->showing(), QStringLiteral("empty"));
        QCOMPARE(picker->messageLabel()->text(), ProductPicker::noStockProducts);
    }

    // A failed search says why in place of the spinner; Cancel answers nothing.
    void failureAndCancel() {
        open();
        server->server().setHandlerHook([](const std::string& method, const std::string& path) {
            if (method == "GET" && path.size() > 9 && path.substr(path.size() - 9) == "/products")
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
        });
        app->state().api().setAnswerTimeout(200);
        picker->searchField()->setText(QStringLiteral("oil"));
        QTRY_COMPARE(picker->showing(), QStringLiteral("error"));
        QVERIFY(!picker->messageLabel()->text().isEmpty());
        server->server().setHandlerHook({});
        QVERIFY(test::click(test::shown<QPushButton>(picker, QStringLiteral("cancel"))));
        QTRY_VERIFY(answer.done);
        QVERIFY(!answer.value);
    }
};

QTEST_MAIN(TestProductPicker)
#include "test_product_picker.moc"
