// The online payments and card machines tabs against scripted answers: what each account state shows to
// whom, the keys dialog's body (blanks trimmed, an empty webhook secret left out) and that no typed secret
// reaches the preferences; "Keep it on" sends nothing; the machine lines and the machine dialog's bodies
// (table); a machine dialog that is saving cannot be closed. Pictures with TAVIMO_SHOTS.

#include "manager/app_state.h"
#include "manager/front_desk/payments/card_machine_settings.h"
#include "manager/front_desk/payments/online_payment_settings.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_fixture.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/status_pill.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

using namespace tavimo;

namespace {

// Returns the first visible push button under root whose text or accessible name equals the text
// exactly. Hidden buttons are passed over, so a null result also means that the user cannot see
// such a button; machineNoPermission relies on this.
QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && (b->text() == text || b->accessibleName() == text))
            return b;
    return nullptr;
}

// Collects what a user can read in labels: hidden and empty ones are skipped. Button captions and
// status pills are not gathered here, so accountStates adds them itself.
QStringList texts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            out << l->text();
    return out;
}

// Matches the whole label, not a part of it, and unlike button() does not ask whether the field is
// visible. Null means that no field carries this exact label.
FormField* field(QWidget* root, const QString& label) {
    for (FormField* f : root->findChildren<FormField*>())
        if (f->label() == label)
            return f;
    return nullptr;
}

// The reply for a connected account. The keySecret entry is bait: the "test mode" row lists LEAKED
// among the hidden texts, so a tab that displayed this value as a label would fail. With simulated
// true and verifiedAt null the tab shows "Not checked (development)"; the live reply in
// accountStates_data, with simulated false, gives "Not yet".
const QByteArray kConnected =
    R"({"simulated":true,"account":{"keyId":"rzp_test_AbC","mode":"test","verifiedAt":null,"webhookSecretSet":true,"webhookUrl":"http://127.0.0.1:1/webhooks/razorpay/1","keySecret":"LEAKED"}})";

}  // namespace

// Each tab test sets the scripted replies it needs, calls openTab, and then works on the widgets
// and on the requests the service recorded. machineBodies is the exception: it calls machineBody
// directly and opens no window.
class TestPaymentSettings : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // The state is made from the service's shell and the window holds a raw pointer to the state,
    // so the three must go in the order window, state, service. The order of declaration gives the
    // same order when the test object itself is destroyed.
    std::unique_ptr<test::SettingsService> service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<test::SettingsWindow> window;
    // The handler reads this and the three members below when a request arrives, not when the tab
    // is opened. What the first load should show must be set before openTab; what affects a later
    // save may be set afterwards.
    QByteArray account = kConnected;
    // Spliced into the JSON text as it is, without escaping, so a value must not contain a double
    // quote or a backslash.
    QByteArray firstMachine = "Front desk";
    QByteArray keysRefusal;  // the answer to a PUT of the keys, when not empty
    bool holdSave = false;

    // Builds service, signed-in state and window, waits for the tab's first load and returns the
    // tab. The window holds the tab, so the pointer is good until cleanup(). A test that opens a
    // second tab must call cleanup() first: otherwise the old service would be replaced while the
    // old state and window still refer to it.
    template <typename Tab> Tab* openTab(const QStringList& permissions, bool dark = false) {
        service = std::make_unique<test::SettingsService>();
        service->shell.contexts.insert(1, test::context(1, permissions));
        // The conditions are tried from top to bottom, so the narrower ones stand first. A PUT of
        // the keys gets 422 while keysRefusal is filled; otherwise it falls through to the plain
        // 200, which also answers the DELETE.
        service->handler = [this](const test::ScriptedServer::Request& r,
                                  const QByteArray& path) -> std::optional<test::ScriptedServer::Response> {
            if (path.endsWith("/payment-account") && r.method == "GET")
                return test::ScriptedServer::json(200, account);
            if (path.endsWith("/payment-account") && r.method == "PUT" && !keysRefusal.isEmpty())
                return test::ScriptedServer::json(422, keysRefusal);
            if (path.endsWith("/payment-account"))
                return test::ScriptedServer::json(200, "{}");
            // Four machines, each for one case of the line text: complete, keys not configured, an
            // inactive simulator with a null device, and a branch id (99) that gets no branch
            // name. machineLines expects them in this order.
            if (path.endsWith("/terminals") && r.method == "GET")
                return test::ScriptedServer::json(200, R"({"terminals":[
                    {"id":1,"name":")" + firstMachine + R"(","branchId":11,"provider":"razorpay_pos","deviceId":"EZ1","status":"active","configured":true},
                    {"id":2,"name":"Spa room","branchId":12,"provider":"razorpay_pos","deviceId":"EZ2","status":"active","configured":false},
                    {"id":3,"name":"Counter simulator","branchId":11,"provider":"dev","deviceId":null,"status":"inactive","configured":true},
                    {"id":4,"name":"Old","branchId":99,"provider":"razorpay_pos","deviceId":"EZ9","status":"active","configured":true}],
                    "providers":["razorpay_pos","dev"]})");
            // Looks for the text anywhere in the path, so requests for a single machine, with an
            // id after /terminals, match too. The GET of the list has already been answered above.
            if (path.contains("/terminals")) {
                test::ScriptedServer::Response answer = test::ScriptedServer::json(200, "{}");
                // Holds the answer back for 500 ms, so that a test can act while the save is still
                // under way.
                if (holdSave)
                    answer.bodyDelayMs = 500;
                return answer;
            }
            return std::nullopt;
        };
        state = test::signedIn(service->shell);
        window = std::make_unique<test::SettingsWindow>(
            state.get(), [](QWidget* scope) { return new Tab(scope); }, dark, QSize(1000, 800));
        // The cast is sound because the factory passed to the window just above creates exactly
        // this Tab type.
        auto* tab = static_cast<Tab*>(window->view);
        // QVERIFY cannot be used here, because on failure it returns without a value and this
        // function returns a pointer. A load that takes longer than 5 seconds is therefore only
        // reported, and the test's own checks follow.
        if (!QTest::qWaitFor([tab] { return !tab->loader()->isLoading(); }, 5000))
            qWarning("the tab did not load");
        QTest::qWait(20);
        return tab;
    }
    // The topmost open dialog of the current window, or null when none is open. The tests poll it
    // for both opening and closing, and ask again after each step instead of keeping the pointer.
    QWidget* dialog() { return DialogHost::of(window->view)->topContent(); }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        // A note must still be there when keysBody reads it after the dialog has closed, hence the
        // long duration.
        NoteHost::setDuration(60000);
    }
    // Qt Test runs this after each test function and each data row; two tests also call it by hand
    // between two tabs. Besides tearing down, it puts the scripted replies back to their defaults,
    // so a reply meant for the second tab must be set after the call.
    void cleanup() {
        window.reset();
        state.reset();
        service.reset();
        account = kConnected;
        firstMachine = "Front desk";
        keysRefusal.clear();
        holdSave = false;
    }

    // What each account state shows, with and without business.manage.
    void accountStates_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("manage");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        const QByteArray none = R"({"simulated":true,"account":null})";
        const QByteArray live = R"({"simulated":false,"account":{"keyId":"rzp_live_X","mode":"live","verifiedAt":null,"webhookSecretSet":false,"webhookUrl":"u"}})";
        // The entries in both lists are compared with whole texts, so each must be the full
        // wording of a label, button or pill.
        QTest::newRow("not connected, owner") << none << true
            << QStringList{"Not connected: customers can only pay at the salon.", "Connect my Razorpay account"}
            << QStringList{"Change keys", "Turn off online payment"};
        QTest::newRow("not connected, no permission") << none << false
            << QStringList{"Not connected: customers can only pay at the salon."}
            << QStringList{"Connect my Razorpay account", "Change keys"};
        // The saved webhook secret is represented by eight bullets and a remark, which is why the
        // "No webhook secret saved yet." text must be absent here.
        QTest::newRow("test mode") << kConnected << true
            << QStringList{"Test mode", "Not checked (development)", "Change keys", "Turn off online payment",
                           QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 (saved, never shown again)")}
            << QStringList{"No webhook secret saved yet.", "LEAKED"};
        QTest::newRow("live, not checked, no webhook secret") << live << true
            << QStringList{"Live", "Not yet", "No webhook secret saved yet."}
            << QStringList{"Test mode"};
    }
    void accountStates() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, manage);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        account = reply;
        QStringList permissions = test::allPermissions();
        // Taking this one permission from the full set shows that it alone decides whether the
        // connect button appears.
        if (!manage)
            permissions.removeAll("business.manage");
        OnlinePaymentSettings* tab = openTab<OnlinePaymentSettings>(permissions);
        QStringList all = texts(tab);
        for (QPushButton* b : tab->findChildren<QPushButton*>())
            if (b->isVisible())
                all << b->text();
        // Pills are read through their own label(), since texts() looks at QLabel widgets only.
        for (QWidget* w : tab->findChildren<QWidget*>())
            if (auto* pill = dynamic_cast<StatusPill*>(w))
                all << pill->label();
        for (const QString& t : shown)
            QVERIFY2(all.contains(t),
                     qPrintable(t));
        for (const QString& t : hidden)
            QVERIFY2(!all.contains(t), qPrintable(t));
        // Turns the row's name into a file name: "not connected, owner" becomes
        // "not_connected,_owner" and then "not_connected_owner".
        window->shot("payments_" + QString(QTest::currentDataTag()).replace(' ', '_').replace(',', ""));
    }

    // The keys go trimmed, an empty webhook secret stays out; nothing typed reaches the preferences.
    void keysBody() {
        OnlinePaymentSettings* tab = openTab<OnlinePaymentSettings>(test::allPermissions());
        QTest::mouseClick(button(tab, "Change keys"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
        // The key id is not secret, so the dialog opens with the saved one filled in, while the
        // key secret field hides what is typed.
        QCOMPARE(field(dialog(), "Key Id")->text(), QString("rzp_test_AbC"));
        QVERIFY(field(dialog(), "Webhook secret (leave empty to keep the saved one)"));
        QCOMPARE(field(dialog(), "Key secret")->input()->echoMode(), QLineEdit::Password);
        field(dialog(), "Key Id")->input()->setText("  rzp_live_New  ");
        field(dialog(), "Key secret")->input()->setText(" typed-secret-123 ");
        // Three blanks trim to nothing, which must count as "keep the saved one". The comparison
        // below covers the whole object, so even an empty webhook secret in the body would fail
        // it.
        field(dialog(), "Webhook secret (leave empty to keep the saved one)")->input()->setText("   ");
        window->shot("payments_keys_dialog");
        QTest::mouseClick(button(dialog(), "Check and save"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
        QCOMPARE(service->lastBody("PUT", "/payment-account"),
                 (QJsonObject{{"keyId", "rzp_live_New"}, {"keySecret", "typed-secret-123"}}));
        QCOMPARE(window->note(), QString("Razorpay connected. Customers can now pay online."));
        // The default settings object points at the application's own preferences. sync() writes
        // out pending changes first, so the search covers what is really on disk; if there is no
        // file to open, there is nothing to search.
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains("typed-secret-123"));
    }

    // "Keep it on" sends nothing; "Turn off" sends the DELETE and reloads.
    void turnOff() {
        OnlinePaymentSettings* tab = openTab<OnlinePaymentSettings>(test::allPermissions());
        QTest::mouseClick(button(tab, "Turn off online payment"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
        window->shot("payments_turn_off");
        QTest::mouseClick(button(dialog(), "Keep it on"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
        // Gives a wrongly sent DELETE time to reach the service; without the pause a count of 0
        // would prove little.
        QTest::qWait(50);
        QCOMPARE(service->count("DELETE", "/payment-account"), 0);
        QTest::mouseClick(button(tab, "Turn off online payment"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
        QTest::mouseClick(button(dialog(), "Turn off"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return service->count("DELETE", "/payment-account") == 1; }, 3000));
    }

    void machineLines() {
        CardMachineSettings* tab = openTab<CardMachineSettings>(test::allPermissions());
        QStringList lines;
        for (QLabel* l : tab->findChildren<QLabel*>("machineLine"))
            lines << l->text();
        // Branch 11 reads "MG Road" and branch 12 "Indiranagar"; the unknown branch 99 falls back
        // to the word "Branch". The null device of the simulator leaves its part out altogether
        // instead of showing an empty "Device".
        QCOMPARE(lines, (QStringList{QString::fromUtf8("MG Road \u00b7 Razorpay POS \u00b7 Device EZ1"),
                                     QString::fromUtf8("Indiranagar \u00b7 Razorpay POS \u00b7 Device EZ2 \u00b7 keys missing"),
                                     QString::fromUtf8("MG Road \u00b7 Simulator (development) \u00b7 switched off"),
                                     QString::fromUtf8("Branch \u00b7 Razorpay POS \u00b7 Device EZ9")}));
        QCOMPARE(tab->findChildren<QToolButton*>("editMachine").size(), 4);
        window->shot("machines_light");
    }

    // Texts from the service (a machine's name, a key id) are shown as they are: "<b>" stays text.
    void serviceTextsShowAsTyped() {
        firstMachine = R"(<b>Front</b> & desk)";
        CardMachineSettings* machines = openTab<CardMachineSettings>(test::allPermissions());
        // value(0) gives null for an empty list, so a missing label fails at the next check
        // instead of crashing.
        QLabel* name = machines->findChildren<QLabel*>("machineName").value(0);
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("<b>Front</b> & desk"));
        // text() returns the raw string whatever the format, so the comparison above would pass
        // even if the tags were interpreted. This check is the one that proves they are shown as
        // text.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        cleanup();

        account = R"({"simulated":true,"account":{"keyId":"<b>rzp_test</b>&x","mode":"test","verifiedAt":null,"webhookSecretSet":true,"webhookUrl":"http://127.0.0.1:1/webhooks/<i>1</i>"}})";
        OnlinePaymentSettings* online = openTab<OnlinePaymentSettings>(test::allPermissions());
        QStringList plain;
        // Only labels in plain text format are collected, so a key id or address shown in another
        // format would be missing from the list and fail the checks below.
        for (QLabel* l : online->findChildren<QLabel*>())
            if (l->isVisible() && l->textFormat() == Qt::PlainText)
                plain << l->text();
        QVERIFY2(plain.contains("<b>rzp_test</b>&x"), qPrintable(plain.join('|')));
        QVERIFY2(plain.contains("http://127.0.0.1:1/webhooks/<i>1</i>"), qPrintable(plain.join('|')));
    }

    // A refusal naming a key the form has no field for says so in the form; the others stand under theirs.
    void keysRefusalWithoutAField() {
        // The refusal names two keys: keySecret has a field in the form, mode has none. The first
        // message must land under its field and the second in the form's note.
        keysRefusal = R"({"error":{"code":"validation_failed","message":"Check the highlighted fields.",
            "fields":{"keySecret":"The secret does not match the key id.","mode":"Live keys need a live account."}}})";
        OnlinePaymentSettings* tab = openTab<OnlinePaymentSettings>(test::allPermissions());
        QTest::mouseClick(button(tab, "Change keys"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
        field(dialog(), "Key secret")->input()->setText("s");
        QTest::mouseClick(button(dialog(), "Check and save"), Qt::LeftButton);
        // The dialog has to stay open after a refusal. The check for null comes first because
        // field() would otherwise search a dialog that has gone.
        QVERIFY(QTest::qWaitFor([&] { return dialog() && !field(dialog(), "Key secret")->error().isEmpty(); }, 3000));
        QCOMPARE(field(dialog(), "Key secret")->error(), QStringLiteral("The secret does not match the key id."));
        auto* note = dialog()->findChild<ErrorBox*>("keysNote");
        QVERIFY(note && note->isVisible());
        // Exact comparison: the note carries just the message without a field and does not repeat
        // the one already under "Key secret".
        QCOMPARE(note->text(), QStringLiteral("Live keys need a live account."));
        window->shot("payments_keys_refused");
    }

    void machineNoPermission() {
        QStringList permissions = test::allPermissions();
        permissions.removeAll("business.manage");
        CardMachineSettings* tab = openTab<CardMachineSettings>(permissions);
        QVERIFY(!button(tab, "Add card machine"));
        QCOMPARE(tab->findChildren<QToolButton*>("editMachine").size(), 0);
    }

    void machineBodies_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("appKey");
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QByteArray>("body");
        // The blank username trims to nothing, so neither key counts as typed and both are left
        // out of the body. An edit does not send the provider either.
        QTest::newRow("edit keeping the keys") << "razorpay_pos" << "" << " " << false
            << QByteArray(R"({"name":"Desk","branchId":11,"deviceId":"EZ1","status":"active"})");
        // Typing one of the two keys sends both: " user " goes trimmed, and the untouched appKey
        // goes as an empty string.
        QTest::newRow("only the username typed") << "razorpay_pos" << "" << " user " << false
            << QByteArray(R"({"name":"Desk","branchId":11,"deviceId":"EZ1","appKey":"","username":"user","status":"active"})");
        // A new simulator sends its provider but no deviceId, although the test hands in " EZ1 ",
        // and no status.
        QTest::newRow("new simulator") << "dev" << "" << "" << true
            << QByteArray(R"({"name":"Desk","branchId":11,"provider":"dev"})");
    }
    void machineBodies() {
        QFETCH(QString, provider);
        QFETCH(QString, appKey);
        QFETCH(QString, username);
        QFETCH(bool, isNew);
        QFETCH(QByteArray, body);
        const JsonBody made = machineBody({" Desk ", 11, provider, " EZ1 ", appKey, username, true}, isNew);
        // Compares bytes, so the order of the keys and the compact spacing count as well as the
        // values.
        QCOMPARE(made.toJson(), body);
    }

    // Both tabs and their dialogs in the dark theme: the connected account with its keys dialog, the machine
    // list with the new-machine form.
    void darkPictures() {
        OnlinePaymentSettings* online = openTab<OnlinePaymentSettings>(test::allPermissions(), true);
        QVERIFY(button(online, "Change keys"));
        window->shot("payments_test_mode_dark");
        QTest::mouseClick(button(online, "Change keys"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
        QTest::qWait(30);
        window->shot("payments_keys_dialog_dark");
        // Destroys the first window, so the online pointer must not be used after this. The
        // account and machine replies return to their defaults for the second tab.
        cleanup();

        CardMachineSettings* machines = openTab<CardMachineSettings>(test::allPermissions(), true);
        QCOMPARE(machines->findChildren<QLabel*>("machineLine").size(), 4);
        window->shot("machines_dark");
        QTest::mouseClick(button(machines, "Add card machine"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
        QTest::qWait(30);
        window->shot("machines_dialog_dark");
    }

    // While a save runs, neither Escape nor Cancel closes the dialog.
    void savingMachineStays() {
        CardMachineSettings* tab = openTab<CardMachineSettings>(test::allPermissions());
        // Can be set after the tab has loaded, because the handler looks at it for each request.
        // It delays the save, not the GET of the list.
        holdSave = true;
        QTest::mouseClick(button(tab, "Add card machine"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
        field(dialog(), "Device serial number")->input()->setText("EZ77");
        window->shot("machines_dialog");
        // Kept so that the check below proves it is the same dialog still standing, not a new one
        // in its place.
        QWidget* open = dialog();
        QTest::mouseClick(button(open, "Save"), Qt::LeftButton);
        QTest::keyClick(open, Qt::Key_Escape);
        // The answer is held for 500 ms, so at 100 ms the save is still running and an Escape that
        // worked would already have shown its effect. Once the answer arrives, the dialog closes
        // by itself.
        QTest::qWait(100);
        QCOMPARE(dialog(), open);
        QVERIFY(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));
        QCOMPARE(service->count("POST", "/terminals"), 1);
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPaymentSettings)
#include "test_payment_settings.moc"
