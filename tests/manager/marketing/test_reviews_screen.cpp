// The Reviews page: what a card shows for a review (a table of records), the page against the stand-in
// service in both themes, a reply written and taken down again (the list keeping its place and its rows),
// a report refused and then sent, a receptionist who reads without buttons, and a salon of thousands of
// reviews in one list view.

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/marketing/reviews_list.h"
#include "manager/widgets/row_buttons.h"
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

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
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

    ReviewsScreen* openPage(SignedIn& who, QWidget*& top, bool dark = false, QSize size = QSize(1100, 900)) {
        top = who.window(dark, size);
        auto* page = new ReviewsScreen(who.scope());
        who.scope()->layout()->addWidget(page);
        page->show();
        (void)QTest::qWaitFor([page] { return page->loader()->view() == Loader::View::Page; }, 8000);
        return page;
    }
    qint64 idOf(const char* sql) { return count(*server, sql); }
    // Presses a painted button of a card as the user does.
    static void press(ReviewsList* list, const QRect& button) {
        QVERIFY(!button.isNull());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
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
        const QJsonObject record = json(review);
        QCOMPARE(reviews::filledStars(record), filled);
        QCOMPARE(reviews::nameLine(record), name);
        QCOMPARE(reviews::statusLabel(record), status);
        QWidget* top = app->window();
        auto* list = new ReviewsList(respond, app->scope());
        app->scope()->layout()->addWidget(list);
        list->setReviews({record});
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        const ReviewLayout l = list->layoutOf(record.value("id").toInteger());
        QVERIFY(!l.card.isNull());
        QCOMPARE(l.status.isNull(), status.isEmpty());
        QCOMPARE(!l.reported.isNull(), reported);
        QCOMPARE(!l.replyBox.isNull(), record.contains("reply"));
        QCOMPARE(!l.replyButton.isNull(), respond);
        QCOMPARE(!l.reportButton.isNull(), respond);
        QCOMPARE(respond ? reviews::replyLabel(record) : QString(), replyButton);
        // Nothing overlaps on the top line, and everything is inside the card.
        QVERIFY(l.name.right() < (l.status.isNull() ? (l.reported.isNull() ? l.date : l.reported) : l.status).left());
        for (const QRect& part : {l.stars, l.name, l.date, l.replyBox, l.replyButton, l.reportButton})
            QVERIFY(part.isNull() || l.card.contains(part));
        QCOMPARE(list->sizeHintForRow(0), l.height);
    }

    // The demo salon's 24 reviews in one list under their three tiles, newest first.
    void page() {
        for (bool dark : {false, true}) {
            QWidget* top = nullptr;
            ReviewsScreen* page = openPage(*app, top, dark);
            QVERIFY(page->list());
            QCOMPARE(page->list()->reviews()->rowCount(), 24);
            QCOMPARE(page->findChild<StatTile*>(QStringLiteral("averageTile"))->value(), QStringLiteral("4.3 \u2605"));
            QCOMPARE(page->findChild<StatTile*>(QStringLiteral("countTile"))->value(), QStringLiteral("24"));
            QCOMPARE(page->findChild<StatTile*>(QStringLiteral("positiveTile"))->value(), QStringLiteral("21"));
            QCOMPARE(page->loaderKey(), QStringLiteral("0-") + QString::number(*app->state().branchId()));
            QTest::qWait(50);
            saveShot(top, dark ? QStringLiteral("reviews-dark") : QStringLiteral("reviews"));
        }
        QWidget* small = nullptr;
        openPage(*app, small, false, QSize(1100, 680));
        QTest::qWait(50);
        saveShot(small, QStringLiteral("reviews-1100x680"));
    }

    // A reply is posted trimmed and shows; posted empty it is taken down ({"body": null}) and the button
    // reads "Reply" again. The list is updated in place: the same view, scrolled where it was.
    void replyAndTakeDown() {
        QWidget* top = nullptr;
        ReviewsScreen* page = openPage(*app, top, false, QSize(1100, 680));
        const qint64 id = idOf("SELECT id FROM reviews ORDER BY created_at DESC LIMIT 1 OFFSET 5");
        ReviewsList* list = page->list();
        QVERIFY(list);
        list->scrollTo(list->reviews()->index(list->reviews()->rowOf(id)), QAbstractItemView::PositionAtTop);
        const int scrolled = list->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        press(list, list->layoutOf(id).replyButton);
        QTRY_VERIFY(dialogInput(top));
        QCOMPARE(dialogInput(top)->accessibleName(), QStringLiteral("Your public reply"));
        dialogInput(top)->setText(QStringLiteral("  Thank you, Ananya!  "));
        saveShot(top, QStringLiteral("reviews-reply-dialog"));
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("Post reply"))));
        const QString replied = QStringLiteral("SELECT COUNT(*) FROM reviews WHERE id = %1 AND reply = 'Thank you, Ananya!'").arg(id);
        QTRY_COMPARE_WITH_TIMEOUT(count(*server, replied.toUtf8().constData()), std::int64_t(1), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!list->layoutOf(id).replyBox.isNull(), 5000);
        QCOMPARE(page->list(), list);  // the same view, not one built afresh
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
        QCOMPARE(reviews::replyLabel(list->reviews()->review(list->reviews()->rowOf(id))), QStringLiteral("Edit reply"));
        saveShot(top, QStringLiteral("reviews-replied"));

        press(list, list->layoutOf(id).replyButton);
        QTRY_VERIFY(dialogInput(top));
        QCOMPARE(dialogInput(top)->text(), QStringLiteral("Thank you, Ananya!"));
        dialogInput(top)->setText(QStringLiteral("   "));
        QVERIFY(click(button(DialogHost::of(top)->topContent(), QStringLiteral("Post reply"))));
        const QString removed = QStringLiteral("SELECT COUNT(*) FROM reviews WHERE id = %1 AND reply IS NULL").arg(id);
        QTRY_COMPARE_WITH_TIMEOUT(count(*server, removed.toUtf8().constData()), std::int64_t(1), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(list->layoutOf(id).replyBox.isNull(), 5000);
        QCOMPARE(reviews::replyLabel(list->reviews()->review(list->reviews()->rowOf(id))), QStringLiteral("Reply"));
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    }

    // From the keyboard: Tab into the list, Down to a review, Right rings "Reply" (painted), Right again
    // "Report to Pendrix Labs", Enter opens its dialog; Escape, a click on another card and Right ring that
    // card's "Reply", not the button left ringed.
    void keyboardReachesTheButtons() {
        QWidget* top = nullptr;
        ReviewsScreen* page = openPage(*app, top, false, QSize(1100, 680));
        ReviewsList* list = page->list();
        QVERIFY(list);
        top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(top));
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        const QModelIndex current = list->currentIndex();
        QVERIFY(current.isValid());
        const qint64 id = list->reviews()->review(current.row()).value("id").toInteger();
        const QRect reply = list->layoutOf(id).replyButton.adjusted(-3, -3, 3, 3);
        const QImage unringed = list->viewport()->grab(reply).toImage();
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->delegate()->buttons()->ringed(current), 0);
        QTRY_VERIFY(list->viewport()->grab(reply).toImage() != unringed);  // the ring is painted
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(dialogInput(top));
        QVERIFY(dialogInput(top)->accessibleName().startsWith(QStringLiteral("Why?")));  // the report's reason
        QTest::keyClick(DialogHost::of(top)->topContent(), Qt::Key_Escape);
        QTRY_VERIFY(!DialogHost::of(top)->hasDialogs());

        const QModelIndex other = list->reviews()->index(current.row() == 0 ? 1 : 0);
        const QRect card = list->visualRect(other);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(card.left() + 60, card.top() + 24));
        QCOMPARE(list->currentIndex(), other);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->delegate()->buttons()->ringed(other), 0);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_VERIFY(dialogInput(top));
        QCOMPARE(dialogInput(top)->accessibleName(), QStringLiteral("Your public reply"));
    }

    // Two letters are refused in the dialog and nothing is sent; a longer reason goes trimmed, with a note.
    void report() {
        QWidget* top = nullptr;
        ReviewsScreen* page = openPage(*app, top);
        ReviewsList* list = page->list();
        const qint64 id = list->reviews()->review(0).value("id").toInteger();
        const std::int64_t before = count(*server, "SELECT COUNT(*) FROM review_reports");
        press(list, list->layoutOf(id).reportButton);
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
        QTRY_VERIFY_WITH_TIMEOUT(!list->layoutOf(id).reported.isNull(), 5000);
    }

    // The receptionist reads the cards and replies but has no buttons; a click where they would be does
    // nothing. She works at Indiranagar, so she reads that branch's 16 of the salon's 24 reviews.
    void readerWithoutButtons() {
        SignedIn desk(*server, {.login = server->logins().receptionist});
        QVERIFY(!desk.state().can(QStringLiteral("reviews.respond")));
        QWidget* top = nullptr;
        ReviewsScreen* page = openPage(desk, top);
        ReviewsList* list = page->list();
        QCOMPARE(list->reviews()->rowCount(), 16);
        bool anyReply = false;
        for (int row = 0; row < list->reviews()->rowCount(); ++row) {
            const ReviewLayout l = list->layoutOf(list->reviews()->review(row).value("id").toInteger());
            QVERIFY(l.replyButton.isNull() && l.reportButton.isNull());
            anyReply = anyReply || !l.replyBox.isNull();
        }
        QVERIFY(anyReply);
        const QRect card = list->cardRect(list->reviews()->review(0).value("id").toInteger());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(card.left() + 60, card.bottom() - 20));
        QTest::qWait(50);
        QVERIFY(!DialogHost::of(top)->hasDialogs());
    }

    // Thousands of reviews are rows of one model in one view: no widget per review, and a reload of the same
    // reviews with one reply changed touches that one row.
    void thousandsInOneView() {
        QList<QJsonObject> many;
        for (int i = 1; i <= 5000; ++i)
            many << QJsonObject{{"id", i},           {"rating", 1 + i % 5},          {"customerName", QString("Customer %1").arg(i)},
                                {"status", "published"}, {"reports", 0},                {"createdAt", "2026-12-01T10:00:00Z"},
                                {"body", QString("Visit %1 went well, thank you. ").repeated(1 + i % 4)}};
        QWidget* top = app->window(false, QSize(1100, 680));
        auto* list = new ReviewsList(true, app->scope());
        app->scope()->layout()->addWidget(list);
        QElapsedTimer clock;
        clock.start();
        list->setReviews(many);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        QCOMPARE(list->reviews()->rowCount(), 5000);
        QVERIFY(list->findChildren<QWidget*>().size() < 20);  // the view's own parts, no widget per review
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTest::qWait(20);
        QVERIFY(list->indexAt(QPoint(10, list->viewport()->height() - 40)).row() > 4990);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QSignalSpy changed(list->reviews(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(list->reviews(), &QAbstractItemModel::modelReset);
        many[4321].insert("reply", "Thanks!");
        list->setReviews(many);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 4321);
        QCOMPARE(reset.size(), 0);
    }
};

QTEST_MAIN(TestReviewsScreen)
#include "test_reviews_screen.moc"
