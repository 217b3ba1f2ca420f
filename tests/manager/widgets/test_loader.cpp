// The page loader as a page uses it: loads it controls one by one, failures of every kind, reloads that
// keep the page, keys that start afresh, and results that arrive too late.

#include "api/api_exception.h"
#include "manager/widgets/loader.h"
#include "money/money.h"
#include "platform/reduce_motion.h"
#include "support/test_env.h"
#include "toolkit_fixture.h"
#include "widgets/assets.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace tavimo;
using tavimo::test::TestWindow;
using View = Loader::View;

namespace {

// One load the test answers when it likes.
class Pending : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void resolve(const QString& name) {
        data = QJsonObject{{QStringLiteral("name"), name}};
        emit settled();
        QCoreApplication::processEvents();  // the waiting load resumes from the event loop
    }
    void fail(std::exception_ptr failure) {
        error = std::move(failure);
        emit settled();
        QCoreApplication::processEvents();
    }
    std::optional<QJsonObject> data;
    std::exception_ptr error;
signals:
    void settled();
};

// The load operation handed to the loader: every call waits for its own Pending.
class Loads {
public:
    Loader::Load fn() {
        return [this] { return next(); };
    }
    Pending* at(int i) const { return i < calls.size() ? calls[i].data() : nullptr; }
    int count() const { return int(calls.size()); }

    QObject owner;
    QList<QPointer<Pending>> calls;

private:
    QCoro::Task<QJsonObject> next() {
        auto* pending = new Pending(&owner);
        calls.append(pending);
        co_await qCoro(pending, &Pending::settled);
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return *pending->data;
    }
};

// The builder: counts its calls and shows the data's name.
struct Pages {
    int built = 0;
    QJsonObject last;
    Loader::Reload reload;
    std::exception_ptr throwNext; // what the next build throws

    Loader::Build fn() {
        return [this](QWidget* parent, const QJsonObject& data, Loader::Reload again) -> QWidget* {
            if (throwNext)
                std::rethrow_exception(throwNext);
            ++built;
            last = data;
            reload = std::move(again);
            auto* label = new QLabel(data.value(QStringLiteral("name")).toString(), parent);
            label->setObjectName(QStringLiteral("page"));
            return label;
        };
    }
};

QString pageText(Loader* loader) {
    auto* label = qobject_cast<QLabel*>(loader->page());
    return label ? label->text() : QString();
}

}  // namespace

class TestLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }
    void cleanup() { test::flushDeletes(); }

    void firstLoadShowsBrandLoaderThenThePage() {
        TestWindow window;
        Loads loads;
        Pages pages;
        auto* loader = new Loader(loads.fn(), pages.fn(), 1);
        window.put(loader);
        QCOMPARE(loads.count(), 1);
        QCOMPARE(loader->view(), View::Spinner);
        auto* spinner = test::descendant<TavimoLoader>(loader);
        QVERIFY(spinner && spinner->isVisible());
        QCOMPARE(spinner->sizeHint(), TavimoLoader(64).sizeHint());
        test::saveShot(&window, QStringLiteral("loader-spinner"));

        loads.at(0)->resolve(QStringLiteral("Glow"));
        QCOMPARE(loader->view(), View::Page);
        QCOMPARE(pageText(loader), QStringLiteral("Glow"));
        QCOMPARE(pages.built, 1);
        QVERIFY(!loader->isLoading());
        test::flushDeletes();
        QVERIFY(!test::descendant<TavimoLoader>(loader));
    }

    void failedFirstLoadShowsTheFailurePage_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("no answer") << 0 << Loader::offlineTitle << ApiException::network().message();
        QTest::newRow("refused 403") << 403 << Loader::failedTitle << "You may not see this salon.";
        QTest::newRow("server 500") << 500 << Loader::failedTitle << "Something broke on our side.";
        QTest::newRow("not a service failure") << -1 << Loader::failedTitle << "Reply was not a list.";
    }
    void failedFirstLoadShowsTheFailurePage() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, message);
        TestWindow window;
        Loads loads;
        Pages pages;
        auto* loader = new Loader(loads.fn(), pages.fn());
        window.put(loader);
        std::exception_ptr failure;
        if (kind == 0)
            failure = std::make_exception_ptr(ApiException::network());
        else if (kind > 0)
            failure = std::make_exception_ptr(ApiException(kind, QStringLiteral("x"), message));
        else
            failure = std::make_exception_ptr(std::runtime_error(message.toStdString()));
        loads.at(0)->fail(failure);

        QCOMPARE(loader->view(), View::Failure);
        auto* empty = test::descendant<EmptyState>(loader);
        QVERIFY(empty);
        QCOMPARE(empty->titleLabel()->text(), title);
        QVERIFY(empty->messageLabel());
        QCOMPARE(empty->messageLabel()->text(), message);
        QVERIFY(test::child<QPushButton>(loader, QStringLiteral("tryAgain")));
        QCOMPARE(test::child<QPushButton>(loader, QStringLiteral("tryAgain"))->text(), QStringLiteral("Try again"));
        QCOMPARE(pages.built, 0);
        if (kind == 0)
            test::saveShot(&window, QStringLiteral("loader-offline"));
    }

    void tryAgainShowsTheSpinnerAndLoadsUnderTheSameKey() {
        TestWindow window;
        Loads loads;
        Pages pages;
        auto* loader = new Loader(loads.fn(), pages.fn(), QStringLiteral("branch-1"));
        window.put(loader);
        loads.at(0)->fail(std::make_exception_ptr(ApiException::network()));
        QVERIFY(test::click(loader, QStringLiteral("tryAgain")));
        QCOMPARE(loads.count(), 2);
        QCOMPARE(loader->view(), View::Spinner);
        loads.at(1)->fail(std::make_exception_ptr(ApiException(500, QStringLiteral("x"), QStringLiteral("Down."))));
        QCOMPARE(loader->view(), View::Failure);
        QCOMPARE(test::descendant<EmptyState>(loader)->titleLabel()->text(), Loader::failedTitle);
        QVERIFY(test::click(loader, QStringLiteral("tryAgain")));
        loads.at(2)->resolve(QStringLiteral("Back"));
        QCOMPARE(pageText(loader), QStringLiteral("Back"));
        QCOMPARE(loader->key(), QVariant(QStringLiteral("branch-1")));
    }

    void reloadKeepsThePageAndAFailedOneKeepsTheData() {
        TestWindow window;
        Loads loads;
        Pages pages;
        auto* loader = new Loader(loads.fn(), pages.fn());
        window.put(loader);
        loads.at(0)->resolve(QStringLiteral("First"));
        QPointer<QWidget> first = loader->page();

        QVERIFY(pages.reload);
        QCoro::Task<void> reloading = pages.reload();  // what a page calls after it changed something
        QCOMPARE(loads.count(), 2);
        QCOMPARE(loader->view(), View::Page);  // no spinner while reloading
        QCOMPARE(loader->page(), first.data());
        QVERIFY(!reloading.isReady());  // the page can wait for the reload to end
        loads.at(1)->fail(std::make_exception_ptr(ApiException::network()));
        QTRY_VERIFY(reloading.isReady());
        test::run(std::move(reloading));  // ended, and the failure stayed inside
        QCOMPARE(loader->view(), View::Page);
        QCOMPARE(loader->page(), first.data());  // the old page stays, without a message
        QVERIFY(!test::descendant<EmptyState>(loader));
        QCOMPARE(pages.built, 1);

        pages.reload();
        loads.at(2)->resolve(QStringLiteral("Second"));
        QCOMPARE(pageText(loader), QStringLiteral("Second"));
        QCOMPARE(pages.built, 2);
        test::flushDeletes();
        QVERIFY(first.isNull());
    }

    void overlappingReloadsApplyTheLastToFinish() {
        TestWindow window;
        Loads loads;
        Pages pages;
        auto* loader = new Loader(loads.fn(), pages.fn());
        window.put(loader);
        loads.at(0)->resolve(QStringLiteral("A"));
        loader->reload();
        loader->reload();
        loads.at(2)->resolve(QStringLiteral("C"));
        loads.at(1)->resolve(QStringLiteral("B"));
        QCOMPARE(pageText(loader), QStringLiteral("B"));
    }

    void aNewKeyLoadsAfreshAndTheSameKeyDoesNot() {
        TestWindow window;
        Loads loads;
        Pages pages;
        auto* loader = new Loader(loads.fn(), pages.fn(), 1);
        window.put(loader);
        loads.at(0)->resolve(QStringLiteral("Branch 1"));

        loader->setKey(1);
        loader->update(loads.fn(), pages.fn(), 1);  // the page built again for another reason
        QCOMPARE(loads.count(), 1);
        QCOMPARE(pageText(loader), QStringLiteral("Branch 1"));

        loader->setKey(2);
        QCOMPARE(loads.count(), 2);
        QVERIFY(!loader->hasData());  // the old data went with the old key
        // Its page stays a moment (an answer within it shows without a spinner before it); then the spinner.
        QCOMPARE(loader->view(), View::Page);
        QCOMPARE(pageText(loader), QStringLiteral("Branch 1"));
        QVERIFY(loader->isLoading());
        QTRY_COMPARE_WITH_TIMEOUT(loader->view(), View::Spinner, Loader::spinnerDelayMs + 5000);
        QVERIFY(!loader->page());

        // A load of the old key still running when the key changed is ignored.
        loader->setKey(3);
        loads.at(1)->resolve(QStringLiteral("Branch 2, late"));
        QCOMPARE(loader->view(), View::Spinner);
        loads.at(2)->resolve(QStringLiteral("Branch 3"));
        QCOMPARE(pageText(loader), QStringLiteral("Branch 3"));
    }

    // A search or filter answered fast: the page on screen gives way to the new key's page directly, the
    // spinner never made nor painted between them, and none comes once the moment has passed.
    void aNewKeyAnsweredFastShowsNoSpinner() {
        TestWindow window;
        Loads loads;
        Pages pages;
        auto* loader = new Loader(loads.fn(), pages.fn(), QStringLiteral("all"));
        window.put(loader);
        loads.at(0)->resolve(QStringLiteral("Every bill"));
        QList<View> shown;
        connect(loader, &Loader::viewChanged, this, [&shown](View view) { shown << view; });

        loader->setKey(QStringLiteral("ana"));
        QCOMPARE(loader->view(), View::Page);
        QCOMPARE(pageText(loader), QStringLiteral("Every bill"));
        QVERIFY(!test::descendant<TavimoLoader>(loader));
        loads.at(1)->resolve(QStringLiteral("Ananya's bills"));
        QCOMPARE(pageText(loader), QStringLiteral("Ananya's bills"));
        QVERIFY(!loader->isLoading());
        QCOMPARE(shown, QList<View>{View::Page});
        QTest::qWait(Loader::spinnerDelayMs + 100);
        QCOMPARE(shown, QList<View>{View::Page});
        QVERIFY(!test::descendant<TavimoLoader>(loader));

        // Keys changed again and again while the first of them loads: the old page stays no longer than the
        // moment from the first change, then the spinner shows until the last key's answer.
        QElapsedTimer since;
        since.start();
        loader->setKey(QStringLiteral("an"));
        QTest::qWait(Loader::spinnerDelayMs / 2);
        loader->setKey(QStringLiteral("a"));
        QTRY_COMPARE_WITH_TIMEOUT(loader->view(), View::Spinner, Loader::spinnerDelayMs + 5000);
        QVERIFY(since.elapsed() >= Loader::spinnerDelayMs);
        loads.at(2)->resolve(QStringLiteral("late, for \"an\""));
        QCOMPARE(loader->view(), View::Spinner);
        loads.at(3)->resolve(QStringLiteral("For \"a\""));
        QCOMPARE(pageText(loader), QStringLiteral("For \"a\""));
    }

    // The page of a new key starts at its top, also when the old key's page stayed on screen until it came; a
    // reload of the same key keeps the user's place.
    void aNewKeysPageStartsAtItsTop() {
        TestWindow window;
        Loads loads;
        const Loader::Build build = [](QWidget* parent, const QJsonObject& data, Loader::Reload) -> QWidget* {
            auto* list = new QListWidget(parent);
            list->setObjectName(QStringLiteral("rows"));
            for (int i = 0; i < 300; ++i)
                list->addItem(data.value(QStringLiteral("name")).toString() + QString::number(i));
            return list;
        };
        auto* loader = new Loader(loads.fn(), build, 1);
        window.put(loader);
        loads.at(0)->resolve(QStringLiteral("all "));
        const auto bar = [loader] { return qobject_cast<QListWidget*>(loader->page())->verticalScrollBar(); };
        QTRY_VERIFY(bar()->maximum() > 100);
        bar()->setValue(100);

        QCoro::Task<void> reloading = loader->reload();
        loads.at(1)->resolve(QStringLiteral("all again "));
        QTRY_VERIFY(reloading.isReady());
        QCOMPARE(qobject_cast<QListWidget*>(loader->page())->item(0)->text(), QStringLiteral("all again 0"));
        QTRY_COMPARE(bar()->value(), 100);

        loader->setKey(2);
        loads.at(2)->resolve(QStringLiteral("found "));
        QCOMPARE(qobject_cast<QListWidget*>(loader->page())->item(0)->text(), QStringLiteral("found 0"));
        QTest::qWait(50);  // a place kept would be set from the event loop
        QCOMPARE(bar()->value(), 0);
    }

    void aResultAfterTheLoaderWentChangesNothing() {
        Loads loads;
        Pages pages;
        QSignalSpy* settled = nullptr;
        {
            TestWindow window;
            auto* loader = new Loader(loads.fn(), pages.fn());
            window.put(loader);
            settled = new QSignalSpy(loader, &Loader::settled);
            loads.at(0)->resolve(QStringLiteral("Kept"));
            QCOMPARE(settled->count(), 1);
            QVERIFY(pages.reload);
            pages.reload();
        }
        test::flushDeletes();
        loads.at(1)->resolve(QStringLiteral("Too late"));  // must not touch the deleted loader
        QCOMPARE(pages.built, 1);
        pages.reload();  // the page's reload outlived its loader: a no-op
        QCOMPARE(loads.count(), 2);
        delete settled;
    }

    void dataThePageCannotShowGivesTheFailurePage_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("the page's own words") << 0 << QStringLiteral("Amount \"12,5\" does not read as money.");
        // An amount's own text quotes what came, here 20,000 letters.
        QTest::newRow("an amount that does not read") << 1
                                                      << QStringLiteral("An amount in the service's answer could not be read.");
    }
    void dataThePageCannotShowGivesTheFailurePage() {
        QFETCH(int, failure);
        TestWindow window;
        Loads loads;
        Pages pages;
        pages.throwNext = failure == 0
                              ? std::make_exception_ptr(std::runtime_error("Amount \"12,5\" does not read as money."))
                              : std::make_exception_ptr(MoneyFormatError(QString(20000, QLatin1Char('x'))));
        auto* loader = new Loader(loads.fn(), pages.fn());
        window.put(loader);
        loads.at(0)->resolve(QStringLiteral("Bad amount"));
        QCOMPARE(loader->view(), View::Failure);
        QTEST(test::descendant<EmptyState>(loader)->messageLabel()->text(), "message");
        pages.throwNext = nullptr;
        QVERIFY(test::click(loader, QStringLiteral("tryAgain")));
        loads.at(1)->resolve(QStringLiteral("Fixed"));
        QCOMPARE(pageText(loader), QStringLiteral("Fixed"));
    }
};

QTEST_MAIN(TestLoader)
#include "test_loader.moc"
