// The secure store over entries of a few bytes each, as Windows' Credential Manager has them (2,560 per
// entry): long values are kept in pieces and read back whole, a value is never seen half-written, and
// nothing is left behind when it is replaced or removed.

#include "platform/chunked_secure_storage.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTest>

using namespace tavimo;

namespace {

constexpr qsizetype kEntryBytes = 2560;

// Refuses what the Credential Manager refuses: an entry longer than its limit. Can fail a chosen write or
// removal to show what a store that stops answering half-way leaves.
class LimitedStore : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (!entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (value.toUtf8().size() > kEntryBytes)
            throw SecureStorageError("Credential size exceeds maximum size of 2560", false);
        if (failWriteAt >= 0 && writes++ == failWriteAt)
            throw SecureStorageError("the store stopped answering", false);
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        if (failRemoveOf == key)
            throw SecureStorageError("the store stopped answering", false);
        entries.remove(key);
        co_return;
    }

    QMap<QString, QString> entries;
    int failWriteAt = -1;  // counts from the next write
    int writes = 0;
    QString failRemoveOf;
};

// The stored session of an owner of `salons` salons, as the program writes it.
QString sessionOf(int salons) {
    QJsonArray businesses, profiles;
    for (int i = 1; i <= salons; ++i) {
        businesses.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Salon Ananya %1, Indiranagar").arg(i)}});
        profiles.append(QJsonObject{{"businessId", i}, {"employeeId", 1000 + i}, {"name", "Priya Raman"}});
    }
    const QJsonObject user{{"id", 7},
                           {"name", "Priya Raman"},
                           {"email", "priya@example.com"},
                           {"businesses", businesses},
                           {"staffProfiles", profiles},
                           {"mustChangePassword", false},
                           {"supportSession", false}};
    const QJsonObject stored{{"refreshToken", QString(64, QLatin1Char('r'))}, {"user", user}};
    return QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

struct Fixture {
    LimitedStore* entries = new LimitedStore;
    ChunkedSecureStorage store{std::unique_ptr<SecureStorage>(entries), kEntryBytes};
};

}  // namespace

class TestChunkedSecureStorage : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void replacedValueLeavesNothingBehind();
    void writeCutShortKeepsTheOldValue();
    void removalCutShortIsFinishedNextTime();
    void splitNeverCutsACharacter();
};

void TestChunkedSecureStorage::roundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("entries");
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("demo owner's session") << sessionOf(1) << 1;
    QTest::newRow("exactly one entry") << QString(kEntryBytes, QLatin1Char('a')) << 1;
    QTest::newRow("one byte more") << QString(kEntryBytes + 1, QLatin1Char('a')) << 3;
    // ₹ is three bytes in UTF-8: 1,000 of them are 3,000 bytes in 1,000 characters.
    QTest::newRow("rupee signs") << QString(1000, QChar(0x20B9)) << 3;
    QTest::newRow("session of 100 salons") << sessionOf(100) << -1;
}

void TestChunkedSecureStorage::roundTrip() {
    QFETCH(QString, value);
    QFETCH(int, entries);
    Fixture f;
    test::run(f.store.write(QStringLiteral("session"), value));
    for (auto it = f.entries->entries.cbegin(); it != f.entries->entries.cend(); ++it)
        QVERIFY2(it.value().toUtf8().size() <= kEntryBytes, qPrintable(it.key()));
    if (entries > 0)
        QCOMPARE(f.entries->entries.size(), entries);
    else
        QVERIFY(f.entries->entries.size() > 2);
    QCOMPARE(test::run(f.store.read(QStringLiteral("session"))), std::optional<QString>(value));
    QCOMPARE(test::run(f.store.read(QStringLiteral("other"))), std::optional<QString>());
}

void TestChunkedSecureStorage::replacedValueLeavesNothingBehind() {
    Fixture f;
    const QString large = sessionOf(100), larger = sessionOf(120), small = sessionOf(1);
    QVERIFY(large.toUtf8().size() > 4 * kEntryBytes);  // what one Credential Manager entry refuses
    test::run(f.store.write(QStringLiteral("session"), large));
    const int piecesOfLarge = f.entries->entries.size() - 1;
    test::run(f.store.write(QStringLiteral("session"), larger));
    QCOMPARE(test::run(f.store.read(QStringLiteral("session"))), std::optional<QString>(larger));
    QVERIFY(f.entries->entries.size() - 1 > piecesOfLarge);
    QCOMPARE(f.entries->entries.size() - 1, ChunkedSecureStorage::split(larger, kEntryBytes).size());

    test::run(f.store.write(QStringLiteral("session"), small));
    QCOMPARE(f.entries->entries.keys(), QStringList{QStringLiteral("session")});
    QCOMPARE(test::run(f.store.read(QStringLiteral("session"))), std::optional<QString>(small));

    test::run(f.store.write(QStringLiteral("session"), large));
    test::run(f.store.remove(QStringLiteral("session")));
    QVERIFY(f.entries->entries.isEmpty());
    QCOMPARE(test::run(f.store.read(QStringLiteral("session"))), std::optional<QString>());
}

void TestChunkedSecureStorage::writeCutShortKeepsTheOldValue() {
    Fixture f;
    const QString before = sessionOf(60), after = sessionOf(100);
    test::run(f.store.write(QStringLiteral("session"), before));
    f.entries->failWriteAt = 3;  // the fourth piece of the new value
    QVERIFY_THROWS_EXCEPTION(SecureStorageError, test::run(f.store.write(QStringLiteral("session"), after)));
    QCOMPARE(test::run(f.store.read(QStringLiteral("session"))), std::optional<QString>(before));

    f.entries->failWriteAt = -1;
    test::run(f.store.write(QStringLiteral("session"), after));
    QCOMPARE(test::run(f.store.read(QStringLiteral("session"))), std::optional<QString>(after));
    QCOMPARE(f.entries->entries.size() - 1, ChunkedSecureStorage::split(after, kEntryBytes).size());
}

void TestChunkedSecureStorage::removalCutShortIsFinishedNextTime() {
    Fixture f;
    test::run(f.store.write(QStringLiteral("session"), sessionOf(100)));
    const QStringList keys = f.entries->entries.keys();
    f.entries->failRemoveOf = keys.at(keys.size() / 2);
    QVERIFY_THROWS_EXCEPTION(SecureStorageError, test::run(f.store.remove(QStringLiteral("session"))));
    // What is left is no value, and it is still found to be deleted.
    QCOMPARE(test::run(f.store.read(QStringLiteral("session"))), std::optional<QString>());
    f.entries->failRemoveOf.clear();
    test::run(f.store.remove(QStringLiteral("session")));
    QVERIFY(f.entries->entries.isEmpty());
}

void TestChunkedSecureStorage::splitNeverCutsACharacter() {
    // "😀" is two UTF-16 units and four UTF-8 bytes: 7 bytes a piece hold one of them after "ab".
    const QString text = QStringLiteral("ab😀😀₹c");
    const QStringList pieces = ChunkedSecureStorage::split(text, 7);
    QCOMPARE(pieces, (QStringList{QStringLiteral("ab😀"), QStringLiteral("😀₹"), QStringLiteral("c")}));
    QCOMPARE(pieces.join(QString()), text);
}

QTEST_GUILESS_MAIN(TestChunkedSecureStorage)
#include "test_chunked_secure_storage.moc"
