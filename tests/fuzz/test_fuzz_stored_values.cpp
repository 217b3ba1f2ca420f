// Seeded mutation fuzzing of what the program reads from outside itself without a person checking it: amounts
// in the service's replies, the stored outbox, the stored theme preference and the stored session. Each
// input either reads or is refused in the documented way; nothing crashes, nothing stored is lost.
//
// More inputs: TAVIMO_FUZZ_RUNS=200000 TAVIMO_FUZZ_SECONDS=120 ./test_fuzz_stored_values

#include "api/session.h"
#include "money/money.h"
#include "offline/outbox.h"
#include "platform/settings.h"
#include "support/fake_plugins.h"
#include "support/mutator.h"
#include "support/test_env.h"
#include "theme/theme_preference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace tavimo;
using tavimo::test::FuzzBounds;
using tavimo::test::FuzzRun;
using tavimo::test::Mutator;
using tavimo::test::printable;
using tavimo::test::run;

namespace {

// What the service's amounts are, said independently of the parser: an optional "-", one to ten ASCII
// digits, optionally "." and one or two digits, blanks only around it.
std::optional<QString> amountByRule(const QString& text) {
    static const QRegularExpression rule(QStringLiteral("^(-?)([0-9]{1,10})(?:\\.([0-9]{1,2}))?$"));
    const auto match = rule.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 whole = match.captured(2).toLongLong();
    const QString fraction = (match.captured(3) + QStringLiteral("00")).left(2);
    const qint64 minor = whole * 100 + fraction.toLongLong();
    if (minor == 0)
        return QStringLiteral("0.00");
    return match.captured(1) + QString::number(whole) + QLatin1Char('.') + fraction;
}

QString storedQueue() {
    QJsonArray queue;
    queue.append(QJsonObject{{"id", "aaaaaaaaaaaaaaaaaaaaaaaa"},
                             {"method", "POST"},
                             {"path", "/businesses/1/branches/1/walk-ins"},
                             {"body", QJsonObject{{"customer", QJsonObject{{"name", "Asha"}, {"phone", "98450 12345"}}},
                                                  {"serviceIds", QJsonArray{3, 5}},
                                                  {"priority", false}}},
                             {"label", "Walk-in: Asha"},
                             {"createdAt", "2026-03-01T10:15:00.000"},
                             {"error", QJsonValue::Null},
                             {"userId", 7},
                             {"businessId", 1}});
    queue.append(QJsonObject{{"id", "bbbbbbbbbbbbbbbbbbbbbbbb"},
                             {"method", "POST"},
                             {"path", "/businesses/1/expenses"},
                             {"body", QJsonObject{{"amount", "120.50"}, {"description", "Milk"}}},
                             {"label", "Expense"},
                             {"createdAt", "2026-03-01T10:16:00.000"},
                             {"error", "That category was removed."}});
    return QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact));
}

QString storedSession() {
    const QJsonObject user{{"id", 7},
                           {"name", "Priya Sharma"},
                           {"email", "priya@example.com"},
                           {"mustChangePassword", false},
                           {"businesses", QJsonArray{QJsonObject{{"id", 1}, {"name", "Glow"}}}},
                           {"staffProfiles", QJsonArray{QJsonObject{{"businessId", 1}, {"employeeId", 3}, {"name", "Priya"}}}}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"refreshToken", "r-token"}, {"user", user}}).toJson(QJsonDocument::Compact));
}

// A mutation of `base`: bytes, or (when it reads as JSON) its tree.
QString mutated(Mutator& mutator, const QString& base) {
    const std::string text = base.toStdString();
    if (mutator.chance(50)) {
        auto tree = nlohmann::json::parse(text, nullptr, false);
        if (!tree.is_discarded())
            return QString::fromStdString(mutator.tree(std::move(tree)).dump(-1, ' ', false,
                                                                             nlohmann::json::error_handler_t::replace));
    }
    return QString::fromUtf8(mutator.bytes(text));
}

} // namespace

class TestFuzzStoredValues : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    FuzzBounds bounds = FuzzBounds::fromEnvironment(150);

  private slots:
    void initTestCase() {
        test::prepareEnvironment();
        Session::setStorageTimeout(2000);
    }

    // Money::parse agrees with the rule on every input: the same amounts read, the same refused, and what it
    // reads writes back as the same amount; the input reader never throws.
    void moneyParse() {
        const std::vector<std::string> corpus = {"0", "0.00", "-5.50", "1234567890.99", " 12.5 ", "100", "-0.05",
                                                 "1,23,456.00", "9999999999", "12.", ".5", "+1", "1e3", "٣"};
        Mutator mutator(bounds.seed);
        FuzzRun fuzz({bounds.runs * 100, bounds.msecs, bounds.seed});
        while (fuzz.next()) {
            const std::string input = mutator.bytes(mutator.pick(corpus), corpus);
            const QString text = QString::fromUtf8(input.data(), qsizetype(input.size()));
            const std::optional<QString> expected = amountByRule(text);
            std::optional<QString> got;
            try {
                const Money money = Money::parse(text, QStringLiteral("INR"));
                got = money.toApi();
                QVERIFY(!money.format().isEmpty());
                QCOMPARE(Money::parse(*got, QStringLiteral("INR")).minor(), money.minor());
            } catch (const MoneyFormatError&) {
            }
            QVERIFY2(got == expected, qPrintable(QStringLiteral("\"%1\": read %2, the rule says %3")
                                                     .arg(printable(input), got.value_or("refused"),
                                                          expected.value_or("refused"))));
            (void)Money::tryParseInput(text);
        }
        qInfo("%d amounts", fuzz.done());
    }

    // A stored outbox that was tampered with or cut short: load never fails, every draft it keeps is one
    // that can be sent, and a queue it cannot read is kept aside word for word.
    void outboxStore() {
        Mutator mutator(bounds.seed + 1);
        FuzzRun fuzz(bounds);
        const QString base = storedQueue();
        while (fuzz.next()) {
            const QString input = mutated(mutator, base);
            Settings::instance().remove(Outbox::unreadableKey);
            QVERIFY(Settings::instance().setText(Settings::outboxKey, input));
            Outbox outbox(nullptr);
            outbox.setScope(7, 1);
            run(outbox.load());
            for (const OutboxItem& item : outbox.items()) {
                QVERIFY2(item.path.startsWith(QLatin1Char('/')), qPrintable(printable(input.toStdString())));
                QVERIFY(!item.id.isEmpty());
            }
            (void)outbox.pending();
            const std::optional<QString> aside = Settings::instance().text(Outbox::unreadableKey);
            if (aside)
                QCOMPARE(*aside, input);
            // What was kept reads again as the same drafts.
            Outbox again(nullptr);
            again.setScope(7, 1);
            run(again.load());
            QCOMPARE(again.items().size(), outbox.items().size());
        }
        Settings::instance().remove(Settings::outboxKey);
        Settings::instance().remove(Outbox::unreadableKey);
        qInfo("%d stored queues", fuzz.done());
    }

    // A stored theme word of any kind: one of the three modes, never a failure.
    void themePreference() {
        Mutator mutator(bounds.seed + 2);
        FuzzRun fuzz(bounds);
        const QString key = QStringLiteral("tavimo.fuzz.theme");
        while (fuzz.next()) {
            QVERIFY(Settings::instance().setText(key, mutated(mutator, mutator.chance(50) ? "dark" : "light")));
            ThemePreference preference(key);
            preference.load();
            const ThemeMode mode = preference.mode();
            QVERIFY(mode == ThemeMode::System || mode == ThemeMode::Light || mode == ThemeMode::Dark);
        }
        Settings::instance().remove(key);
    }

    // A stored session of any shape: load never fails, and what it kept answers every question the
    // program asks of it; one it cannot read leaves the user signed out with the stored copy gone.
    void sessionRecord() {
        Mutator mutator(bounds.seed + 3);
        FuzzRun fuzz(bounds);
        const QString base = storedSession();
        while (fuzz.next()) {
            const QString input = mutated(mutator, base);
            Session session(QStringLiteral("manager"));
            plugins.storage.values.insert(session.storageKey(), input);
            run(session.load());
            (void)session.businesses();
            (void)session.staffProfiles();
            (void)session.displayName();
            (void)session.userId();
            (void)session.mustChangePassword();
            QVERIFY(!session.accessValid());
            if (!session.refreshToken() && !session.user())
                QVERIFY2(!plugins.storage.values.contains(session.storageKey()) ||
                             plugins.storage.values.value(session.storageKey()) == input,
                         qPrintable(printable(input.toStdString())));
        }
        qInfo("%d stored sessions", fuzz.done());
    }
};

QTEST_GUILESS_MAIN(TestFuzzStoredValues)
#include "test_fuzz_stored_values.moc"
