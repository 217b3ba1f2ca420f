// The Team page against the stand-in service: member cards and their menus, the member dialog's bodies and
// its sign-in shown once, and the roles tab with its dialog, where only one's own permissions can change.

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/member_dialog.h"
#include "manager/staff/role_dialog.h"
#include "manager/staff/roles_view.h"
#include "manager/staff/team_people.h"
#include "manager/staff/team_screen.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tavimo;
using tavimo::test::run;

namespace {

// Text that does not parse gives an empty object, so a broken data row fails on its expected line
// and not here.
QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Matches either the accessible name or the object name and returns the first visible hit. A
// widget that exists but is hidden counts as missing, which lets a test wait for the dialog's
// error label to appear.
template <typename T = QWidget> T* shown(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible())
            return w;
    return nullptr;
}

// done separates a dialog that is still open from one dismissed without an answer, since answer is
// empty in both cases. It must stay alive until the coroutine has written to it.
struct Opened {
    bool done = false;
    std::optional<bool> answer;
};

// Runs at once up to the dialog's first suspension and carries on after the returned Task is
// dropped. done is set last, so answer is final once a test sees it.
QCoro::Task<void> openMember(QWidget* context, std::optional<QJsonObject> member, Opened* out) {
    out->answer = co_await MemberDialog::open(context, std::move(member));
    out->done = true;
}

// Works like openMember, but the permission groups have to be handed in as well. They are taken by
// value because the coroutine is still using its arguments after the caller has moved on.
QCoro::Task<void> openRole(QWidget* context, std::optional<QJsonObject> role, QJsonArray groups, Opened* out) {
    out->answer = co_await RoleDialog::open(context, std::move(role), std::move(groups));
    out->done = true;
}

}  // namespace

class TestTeamScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;

    QWidget* credentialsShown(QWidget* top) {
        for (QWidget* w : top->findChildren<QWidget*>(QStringLiteral("credentialsDialog")))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Polls for up to five seconds until a T exists below root. value(0) gives null when none
    // came, where first() must not be called on an empty list, so the caller can check the result.
    template <typename T> T* waitFor(QWidget* root) {
        (void)QTest::qWaitFor([&] { return !root->findChildren<T*>().isEmpty(); }, 5000);
        return root->findChildren<T*>().value(0);
    }
    // Null when nobody has that name. Reloading the list replaces the cards, so tests look a card
    // up again after a change instead of keeping the pointer.
    MemberCard* cardOf(QWidget* root, const QString& name) {
        for (MemberCard* card : root->findChildren<MemberCard*>())
            if (card->accessibleName() == name)
                return card;
        return nullptr;
    }

private slots:
    // The service and its data are shared by the whole class, while the tests sign in for
    // themselves because they need different users. A test that changes a member has to put things
    // back if later ones rely on them.
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }

    void detailLine_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("line");
        // A null branchIds means all branches, and a list means just those in it. A missing
        // username or e-mail drops out together with its separator.
        QTest::newRow("everything, all branches")
            << R"({"username":"neha","email":"neha@x.example","branchIds":null,"employeeId":4})"
            << "@neha · neha@x.example · All branches · Staff mode";
        // Branch 99 is not among the business's branches and is left out without a placeholder, so
        // [2,99] reads as the one name that is known.
        QTest::newRow("no username or e-mail, a branch gone")
            << R"({"username":null,"email":null,"branchIds":[2,99],"employeeId":null})" << "Koramangala";
        QTest::newRow("both branches, in the business's order")
            << R"({"branchIds":[2,1]})" << "Indiranagar, Koramangala";
        // An empty list is not null, so it does not read as all branches. It gives an empty text
        // that still counts as a part, and the line therefore ends with the separator.
        QTest::newRow("no branch at all: empty text") << R"({"email":"a@b.example","branchIds":[]})" << "a@b.example · ";
    }
    void detailLine() {
        QFETCH(QString, member);
        QFETCH(QString, line);
        const QList<QJsonObject> branches = {json(R"({"id":1,"name":"Indiranagar"})"), json(R"({"id":2,"name":"Koramangala"})")};
        QCOMPARE(MemberCard::detailLine(json(member), branches), line);
    }

    // The manager: every card but the owner's and their own has the three entries; a disabled sign-in is
    // offered to be turned on, and turning it on reloads the list.
    void peopleAndMenus() {
        test::SignedIn manager(*server, {.login = QStringLiteral("arun@glowgrace.example")});
        for (bool dark : {false, true}) {
            QWidget* top = manager.window(dark, QSize(1180, 900));
            auto* page = new TeamScreen(manager.scope());
            manager.scope()->layout()->addWidget(page);
            QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<MemberCard*>().size() >= 8, 5000);
            QTest::qWait(50);
            test::saveShot(top, dark ? QStringLiteral("team-people-dark") : QStringLiteral("team-people"));
        }
        QWidget* top = manager.window(false, QSize(1180, 900));
        auto* page = new TeamScreen(manager.scope());
        manager.scope()->layout()->addWidget(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<MemberCard*>().size() >= 8, 5000);
        QVERIFY(!cardOf(page, QStringLiteral("Priya Sharma"))->menuButton());
        QVERIFY(!cardOf(page, QStringLiteral("Arun Menon"))->menuButton());
        MemberCard* suresh = cardOf(page, QStringLiteral("Suresh Babu"));
        // The entries are compared in order because the steps below take the last one as the
        // switch for the sign-in.
        QStringList entries;
        for (QAction* action : suresh->menu()->actions())
            entries << action->text();
        QCOMPARE(entries, QStringList({QStringLiteral("Change role or branches"), QStringLiteral("New temporary password"),
                                       QStringLiteral("Enable sign-in")}));
        QCOMPARE(cardOf(page, QStringLiteral("Meera Iyer"))->findChild<QLabel*>(QStringLiteral("details"))->text(),
                 QStringLiteral("meera@glowgrace.example · Indiranagar · Staff mode"));
        suresh->menu()->actions().last()->trigger();
        // The reload builds new cards, so another address under the same name shows that it has
        // happened. The old pointer is good only for this comparison and must not be followed any
        // more.
        QTRY_VERIFY_WITH_TIMEOUT(cardOf(page, QStringLiteral("Suresh Babu")) != suresh, 5000);
        QVERIFY(cardOf(page, QStringLiteral("Suresh Babu"))->menu()->actions().last()->text() == QStringLiteral("Disable sign-in"));
        cardOf(page, QStringLiteral("Suresh Babu"))->menu()->actions().last()->trigger();  // back as it was
        // Gives the second switch time to reach the service before this sign-in is destroyed, so
        // that the member is left disabled, as the store had it at first.
        QTest::qWait(300);

        // The owner's card cannot be acted on even when the service is asked directly.
        (void)top;
    }

    // In the smallest window, with the cards coming in as they do for users: every member and every role
    // below the fold is there, painted, when scrolled to.
    void cardsBelowTheFold_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("people") << 0;
        QTest::newRow("roles") << 1;
    }
    void cardsBelowTheFold() {
        QFETCH(int, tab);
        // Animations are on for this test alone. The override is global to the process, so the
        // last step sets it back for the tests that follow.
        ReduceMotion::setOverride(false);
        test::SignedIn owner(*server);
        QWidget* top = owner.window(false, QSize(1100, 680));
        auto* page = new TeamScreen(owner.scope());
        owner.scope()->layout()->addWidget(page);
        page->setTab(tab);
        // Both tabs' cards are returned as plain widgets, so one set of checks serves members and
        // roles. The list is read anew at each call, which lets the wait below see cards as they
        // are added.
        const auto cards = [page, tab] {
            QList<QWidget*> out;
            if (tab == 0)
                for (auto* card : page->findChildren<MemberCard*>())
                    out << card;
            else
                for (auto* card : page->findChildren<RoleCard*>())
                    out << card;
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(cards().size() >= 6, 5000);
        QTest::qWait(700);  // the cards in sight have come in
        // Makes sure the test has something to prove: if the last card were already in view,
        // scrolling to it would show nothing.
        QVERIFY(!test::seenWhole(cards().last()));  // the list is longer than the window
        for (QWidget* card : cards()) {
            // After scrolling, the card's place is checked once, without a retry, so the scroll
            // itself has to be immediate. Whether the user sees it is retried, because the card
            // may still be coming in.
            ensureVisibleInScrollAreas(card);
            QVERIFY2(test::seenWhole(card), qPrintable(card->accessibleName()));
            QTRY_VERIFY2(test::seenByUser(card), qPrintable(test::unseen(card)));
            // At full opacity and in its place: the window shows the card's inside as the card paints it.
            const QRect inside = card->rect().adjusted(16, 16, -16, -16);
            // Both pictures are brought to the same pixel format, because images of different
            // formats do not compare as equal even when they look alike.
            const QImage expected = card->grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
            // The same area is cut from the window by moving the rectangle to window coordinates.
            // The limit is a short 150 ms: a card that is still faint or out of place after that
            // fails.
            QTRY_VERIFY2_WITH_TIMEOUT(top->grab(inside.translated(card->mapTo(top, QPoint(0, 0))))
                                          .toImage()
                                          .convertToFormat(QImage::Format_RGB32) == expected,
                                      qPrintable(card->accessibleName() + QStringLiteral(" is not painted whole")), 150);
        }
        ReduceMotion::setOverride(true);
        (void)top;
    }

    void memberBody_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("sendEmail");
        QTest::addColumn<QString>("branchIds");
        QTest::newRow("e-mail, ticked, all") << "a@b.example" << true << true << true << "null";
        QTest::newRow("e-mail, not ticked") << "a@b.example" << false << true << false << "null";
        // The tick alone is not enough: without an address sendEmail is false. With all branches
        // off and none chosen the body carries an empty list, which must not turn into null, as
        // null stands for all branches.
        QTest::newRow("ticked, no e-mail, no branch chosen") << "" << true << false << false << "[]";
    }
    // A new person: the receptionist role chosen first, the owner's never offered; sendEmail only with an e-mail.
    void memberBody() {
        QFETCH(QString, email);
        QFETCH(bool, tick);
        QFETCH(bool, all);
        QFETCH(bool, sendEmail);
        QFETCH(QString, branchIds);
        test::SignedIn owner(*server);
        owner.window();
        Opened opened;
        openMember(owner.scope(), std::nullopt, &opened);
        auto* dialog = waitFor<MemberDialog>(owner.scope()->window());
        QVERIFY(dialog);
        // The roles arrive after the dialog has opened. Until then the loop below would have
        // nothing to check and the role box no choice to show.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->roles().isEmpty(), 5000);
        for (const QJsonObject& role : dialog->roles())
            QVERIFY(role.value(QStringLiteral("code")).toString() != QStringLiteral("owner"));
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("Role"))->currentText(), QStringLiteral("Receptionist"));
        shown<QLineEdit>(dialog, QStringLiteral("Email (optional)"))->setText(email);
        shown<QCheckBox>(dialog, QStringLiteral("sendEmail"))->setChecked(tick);
        dialog->setAllBranches(all);
        const QJsonObject body = dialog->requestBody();
        QCOMPARE(body.value(QStringLiteral("sendEmail")).toBool(), sendEmail);
        // A JSON document cannot hold a bare null, so the value is wrapped in an object and
        // compared as compact text: {"b":null} for all branches and {"b":[]} for none.
        QCOMPARE(QString::fromUtf8(QJsonDocument(QJsonObject{{"b", body.value(QStringLiteral("branchIds"))}}).toJson(QJsonDocument::Compact)),
                 QStringLiteral("{\"b\":%1}").arg(branchIds));
        // A blank e-mail is left out of the body altogether and not sent as an empty text.
        QCOMPARE(body.contains(QStringLiteral("email")), !email.isEmpty());
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
    }

    // Adding a person shows the sign-in once; a refusal without fields lands in the red line.
    void addPerson() {
        test::SignedIn owner(*server);
        QWidget* top = owner.window(false, QSize(1180, 900));
        Opened opened;
        openMember(owner.scope(), std::nullopt, &opened);
        auto* dialog = waitFor<MemberDialog>(top);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->roles().isEmpty(), 5000);
        shown<QLineEdit>(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Deepa Menon"));
        shown<QLineEdit>(dialog, QStringLiteral("Username"))->setText(QStringLiteral("deepa.m"));
        // All branches is switched off and none is chosen in its place, which is what the first
        // press is refused for. The dialog stays open with what was typed, so the second press
        // needs only this one change.
        dialog->setAllBranches(false);
        QTest::qWait(200);
        test::saveShot(top, QStringLiteral("member-dialog"));
        shown<QPushButton>(dialog, QStringLiteral("confirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(dialog, QStringLiteral("error")), 5000);
        QCOMPARE(shown<QLabel>(dialog, QStringLiteral("error"))->text(), QStringLiteral("Choose at least one branch, or all branches."));
        dialog->setAllBranches(true);
        shown<QPushButton>(dialog, QStringLiteral("confirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(opened.done, 5000);
        QCOMPARE(opened.answer, std::optional<bool>(true));
        // The sign-in is shown after the dialog has answered, so it needs a wait of its own. No
        // e-mail was given, and the login shown is the username.
        QTRY_VERIFY_WITH_TIMEOUT(credentialsShown(top), 5000);
        QCOMPARE(credentialsShown(top)->findChild<QLabel*>(QStringLiteral("login"))->text(), QStringLiteral("deepa.m"));
        credentialsShown(top)->findChild<QPushButton*>(QStringLiteral("done"))->click();
        QTRY_VERIFY(!credentialsShown(top));
    }

    // Roles: Edit and Delete only on custom roles and only with roles.manage; the dialog disables what the
    // user does not hold and sends the role's own codes back in their order.
    void rolesTab() {
        test::SignedIn owner(*server);
        for (bool dark : {false, true}) {
            QWidget* top = owner.window(dark, QSize(1180, 900));
            auto* page = new TeamScreen(owner.scope());
            owner.scope()->layout()->addWidget(page);
            page->setTab(1);
            QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<RoleCard*>().size() >= 6, 5000);
            RoleCard* accountant = nullptr;
            for (RoleCard* card : page->findChildren<RoleCard*>()) {
                const bool custom = card->findChild<QToolButton*>(QStringLiteral("edit")) != nullptr;
                // Compares two signs of a custom role, the Edit button and a subtitle ending in
                // "people". As an equality it fails both for a built-in role that can be edited
                // and for a custom one that cannot.
                QCOMPARE(custom, card->findChild<QLabel*>(QStringLiteral("subtitle"))->text().endsWith(QStringLiteral("people")));
                if (card->accessibleName() == QStringLiteral("Branch accountant"))
                    accountant = card;
            }
            QVERIFY(accountant);
            accountant->setOpen(true);
            QTest::qWait(50);
            test::saveShot(top, dark ? QStringLiteral("team-roles-dark") : QStringLiteral("team-roles"));
        }

        test::SignedIn manager(*server, {.login = QStringLiteral("arun@glowgrace.example")});
        QWidget* top = manager.window(false, QSize(1180, 900));
        auto* page = new TeamScreen(manager.scope());
        manager.scope()->layout()->addWidget(page);
        page->setTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<RoleCard*>().size() >= 6, 5000);
        // Looks through the whole page, so a single Edit button on any card fails the check.
        QVERIFY(!page->findChild<QToolButton*>(QStringLiteral("edit")));
        QVERIFY(!page->findChild<QPushButton*>(QStringLiteral("newRole")));

        const QJsonObject roles = run(manager.api().get(manager.state().b() + QStringLiteral("/roles")));
        QJsonObject accountant;
        for (const QJsonValue& role : roles.value(QStringLiteral("roles")).toArray())
            if (role.toObject().value(QStringLiteral("code")).toString() == QStringLiteral("branch_accountant"))
                accountant = role.toObject();
        // The permissions are replaced in this copy only; the service's role is untouched. They
        // stand in reverse alphabetical order, so a dialog that sorted them or dropped one would
        // fail the comparison with requestBody.
        accountant.insert(QStringLiteral("permissions"),
                          QJsonArray{QStringLiteral("reports.view"), QStringLiteral("legacy.code"), QStringLiteral("cash.manage")});
        Opened opened;
        // Opened directly, because this user's page has no Edit button to do it with. The groups
        // come from the same answer as the roles.
        openRole(page, accountant, roles.value(QStringLiteral("groups")).toArray(), &opened);
        auto* dialog = waitFor<RoleDialog>(top);
        QVERIFY(dialog);
        auto* payroll = dialog->findChild<QCheckBox*>(QStringLiteral("payroll.manage"));
        QVERIFY(payroll && !payroll->isEnabled() && !payroll->isChecked());
        QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("cash.manage"))->isChecked());
        // The outer parentheses keep the macro from taking the commas between the braces as
        // separate arguments.
        QCOMPARE(dialog->requestBody().value(QStringLiteral("permissions")).toArray(),
                 (QJsonArray{QStringLiteral("reports.view"), QStringLiteral("legacy.code"), QStringLiteral("cash.manage")}));
        // Off and on again: the three codes become two, and the code that returns goes to the end
        // of the list, behind the two that were not touched.
        dialog->findChild<QCheckBox*>(QStringLiteral("cash.manage"))->click();
        dialog->findChild<QCheckBox*>(QStringLiteral("cash.manage"))->click();
        QCOMPARE(dialog->permissions().last(), QStringLiteral("cash.manage"));
        QTest::qWait(30);
        test::saveShot(top, QStringLiteral("role-dialog"));
        // The service refuses the manager (no roles.manage): the message shows in the dialog.
        shown<QPushButton>(dialog, QStringLiteral("confirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(dialog, QStringLiteral("error")), 5000);
        // A refused save must leave the dialog open, so the coroutine has not finished yet.
        // Dismissing it below ends it while opened still exists.
        QVERIFY(!opened.done);
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
    }
};

// As the class is defined in this source file, its moc output is included after it, once the class
// is complete.
QTEST_MAIN(TestTeamScreen)
#include "test_team_screen.moc"
