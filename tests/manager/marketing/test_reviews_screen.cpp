// The Reviews page: what a card shows for a review (a table of records), the page against the stand-in
// service in both themes, a reply written and taken down again, a report refused and then sent, and a
// receptionist who reads without buttons.

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/reviews_card.h"
#include "manager/marketing/reviews_screen.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/stat_tile.h"
#include "widgets/status_pill.h"

#include <QJsonDocument>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tavimo;
using namespace tavimo::test;

namespace {

QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(QString(text).replace('\'', '"').toUtf8()).object();
}

}  // namespace

class TestReviewsScreen : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedIn> app;

    ReviewsScreen* openPage(SignedIn& who, QWidget*& top, bool dark = false) {
        top = who.window(dark, QSize(1100, 900));
        auto* page = new ReviewsScreen(who.scope());
        who.scope()->layout()->addWidget(page);
        page->show();
        (void)QTest::qWaitFor([page] { return page->loader()->view() == Loader::View::Page; }, 8000);
        return page;
    }
    ReviewCard* cardOf(QWidget* page, const QString& sql) {
        const QString id = QString::number(count(*server, sql.toUtf8().constData()));
        return page->findChild<ReviewCard*>(QStringLiteral("review-") + id);
    }
    QLineEdit* dialogInput(QWidget* top) {
        QWidget* content = DialogHost::of(top)->topContent();
        return content ? content->findChild<QLineEdit*>() : nullptr;
    }

private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        NoteHost::setDuration(60000);
        server = std::make_unique<TestServer>();
    }
    void init() { app = std::make_unique<SignedIn>(*server); }
    void cleanup() { app.reset(); }

    // Stars, the name line, the grey state label, "Reported", the reply box and the buttons of one card.
    void card_data() {
        QTest::addColumn<QString>("review");
        QTest::addColumn<bool>("respond");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");  // the grey label, "" for none
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("replyButton");  // "" when there are no buttons
        QTest::newRow("three stars, published, with staff")
            << "{'id':1,'rating':3,'customerName':'Asha','employeeName':'Neha','status':'published','reports':0}"
            << true << 3 << "Asha \u00B7 with Neha" << "" << false << "Reply";
        QTest::newRow("hidden, reported twice, replied")
            << "{'id':2,'rating':5,'customerName':'Ravi','employeeName':null,'status':'hidden','reports':2,"
               "'reply':'Thanks'}"
            << true << 5 << "Ravi" << "Hidden" << true << "Edit reply";
        QTest::newRow("a state of words") << "{'id':3,'rating':1,'customerName':'Mo','status':'under_review','reports':0}"
                                          << true << 1 << "Mo" << "Under review" << false << "Reply";
        QTest::newRow("reader: no buttons, rating out of range")
            << "{'id':4,'rating':9,'customerName':'Zoya','status':'published','reports':0,'reply':'Hi'}" << false << 5
            << "Zoya" << "" << false << "";
    }
    void card() {
        QFETCH(QString, review);
        QFETCH(bool, respond);
        QFETCH(int, filled);
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(bool, reported);
        QFETCH(QString, replyButton);
        QWidget* top = app->window();
        auto* card = new ReviewCard(json(review), respond, app->scope());
        app->scope()->layout()->addWidget(card);
        card->show();
        QCOMPARE(card->findChildren<QWidget*>(QStringLiteral("starFilled")).size(), qsizetype(filled));
        QCOMPARE(card->findChildren<QWidget*>(QStringLiteral("starOutlined")).size(), qsizetype(5 - filled));
        QCOMPARE(shown<QLabel>(card, QStringLiteral("reviewName"))->text(), name);
        auto* pill = card->findChild<StatusPill*>(QStringLiteral("reviewStatus"));
        QCOMPARE(pill ? pill->label() : QString(), status);
        QCOMPARE(card->findChild<StatusPill*>(QStringLiteral("reported")) != nullptr, reported);
        auto* reply = shown<QPushButton>(card, QStringLiteral("replyButton"));
        QCOMPARE(reply ? reply->text() : QString(), replyButton);
        QCOMPARE(shown<QPushButton>(card, QStringLiteral("reportButton")) != nullptr, respond);
        QCOMPARE(shown(card, QStringLiteral("replyBox")) != nullptr, card->review().contains("reply"));
        Q_UNUSED(top);
    }

    // The demo salon's 24 reviews under their three tiles, newest first.
    void page() {
        for (bool dark : {false, true}) {
            QWidget* top = nullptr;
            ReviewsScreen* page = openPage(*app, top, dark);
            QCOMPARE(page->findChildren<ReviewCard*>().size(), qsizetype(24));
            QCOMPARE(page->findChild<StatTile*>(QStringLiteral("averageTile"))->value(), QStringLiteral("4.3 \u2605"));
            QCOMPARE(page->findChild<StatTile*>(QStringLiteral("countTile"))->value(), QStringLiteral("24"));
            QCOMPARE(page->findChild<StatTile*>(QStringLiteral("positiveTile"))->value(), QStringLiteral("21"));
            QCOMPARE(page->loaderKey(), QStringLiteral("0-") + QString::number(*app->state().branchId()));
            QTest::qWait(50);
            saveShot(top, dark ? QStringLiteral("reviews-dark") : QStringLiteral("reviews"));
        }
    }

    // A reply is posted trimmed and shows; posted empty it is taken down ({"body": null}) and the button
    // reads "Reply" again.
    void replyAndTakeDown() {
        QWidget* top = nullptr;
        ReviewsScreen* page = openPage(*app, top);
        const char* newest = "SELECT id FROM reviews ORDER BY created_at DESC LIMIT 1";
        ReviewCard* card = cardOf(page, newest);
        QVERIFY(card);
        QVERIFY(click(shown<QPushButton>(card, QStringLiteral("replyButton"))));
        QTRY_VERIFY(dialogInput(top));
        QCOMPARE(dialogInput(top)->accessibleName(), QStringLiteral("Your public reply"));
        dialogInput(top)->setText(QStringLiteral("  Thank you, Ananya!  "));
        saveShot(top, QStringLiteral("reviews-reply-dialog"));
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("Post reply"))));
        QTRY_COMPARE_WITH_TIMEOUT(count(*server, "SELECT COUNT(*) FROM reviews WHERE reply = 'Thank you, Ananya!'"),
                                  std::int64_t(1), 5000);
        QTRY_VERIFY_WITH_TIMEOUT((card = cardOf(page, newest)) && shown(card, QStringLiteral("replyBox")), 5000);
        QCOMPARE(shown<QPushButton>(card, QStringLiteral("replyButton"))->text(), QStringLiteral("Edit reply"));

        QVERIFY(click(shown<QPushButton>(card, QStringLiteral("replyButton"))));
        QTRY_VERIFY(dialogInput(top));
        QCOMPARE(dialogInput(top)->text(), QStringLiteral("Thank you, Ananya!"));
        dialogInput(top)->setText(QStringLiteral("   "));
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("Post reply"))));
        QTRY_COMPARE_WITH_TIMEOUT(count(*server, "SELECT COUNT(*) FROM reviews WHERE id = (SELECT id FROM reviews "
                                                 "ORDER BY created_at DESC LIMIT 1) AND reply IS NULL"),
                                  std::int64_t(1), 5000);
        QTRY_VERIFY_WITH_TIMEOUT((card = cardOf(page, newest)) && !shown(card, QStringLiteral("replyBox")), 5000);
        QCOMPARE(shown<QPushButton>(card, QStringLiteral("replyButton"))->text(), QStringLiteral("Reply"));
    }

    // Two letters are refused in the dialog and nothing is sent; a longer reason goes trimmed, with a note.
    void report() {
        QWidget* top = nullptr;
        ReviewsScreen* page = openPage(*app, top);
        ReviewCard* card = page->findChildren<ReviewCard*>().first();
        const std::int64_t before = count(*server, "SELECT COUNT(*) FROM review_reports");
        QVERIFY(click(shown<QPushButton>(card, QStringLiteral("reportButton"))));
        QTRY_VERIFY(dialogInput(top));
        dialogInput(top)->setText(QStringLiteral(" ab "));
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("Report"))));
        QTRY_VERIFY(shownTexts(DialogHost::of(top)->topContent())
                        .contains(QStringLiteral("Give a short reason (at least 3 letters).")));
        QCOMPARE(count(*server, "SELECT COUNT(*) FROM review_reports"), before);
        dialogInput(top)->setText(QStringLiteral("  fake review  "));
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("Report"))));
        QTRY_COMPARE_WITH_TIMEOUT(count(*server, "SELECT COUNT(*) FROM review_reports WHERE reason = 'fake review'"),
                                  std::int64_t(1), 5000);
        QTRY_COMPARE(NoteHost::of(top)->currentText(), QStringLiteral("Reported. Pendrix Labs will look at it."));
    }

    // The receptionist reads the cards and replies but has no buttons.
    void readerWithoutButtons() {
        SignedIn desk(*server, {.login = server->logins().receptionist});
        QVERIFY(!desk.state().can(QStringLiteral("reviews.respond")));
        QWidget* top = nullptr;
        ReviewsScreen* page = openPage(desk, top);
        QCOMPARE(page->findChildren<ReviewCard*>().size(), qsizetype(24));
        QVERIFY(!shown(page, QStringLiteral("replyButton")));
        QVERIFY(!shown(page, QStringLiteral("reportButton")));
        QVERIFY(shown(page, QStringLiteral("replyBox")));
    }
};

QTEST_MAIN(TestReviewsScreen)
#include "test_reviews_screen.moc"
