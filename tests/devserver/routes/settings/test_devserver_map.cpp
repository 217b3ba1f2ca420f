// The offline map on the stand-in service: tiles by their numbers (plain land where none was drawn,
// nothing outside the world or for a name that is not three numbers) and the place search over the demo
// area's places, without a token.

#include "devserver/service_client.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {
std::string std_(const QString& text) { return text.toStdString(); }
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// One service runs for all rows and reads tiles from a temporary folder. No seed is set and nobody
// signs in, so what answers here needs neither a demo salon nor an account.
class TestDevServerMap : public QObject {
    Q_OBJECT

    QTemporaryDir m_tiles;
    // Declared after the folder, so it is destroyed first: the service is gone before its tiles
    // are deleted.
    std::unique_ptr<ds::DevServer> m_server;
    ServiceClient client() const { return ServiceClient(*m_server); }

private slots:
    void initTestCase() {
        // A tile folder as tools/tiles lays it out: one drawn tile and the plain land one.
        QVERIFY(QDir().mkpath(m_tiles.filePath("3/5")));
        // QImage::save makes no folders, so 3/5 has to exist before this is called. PNG loses
        // nothing, which lets tiles() compare colours exactly.
        const auto write = [&](const QString& name, QColor colour) {
            QImage image(256, 256, QImage::Format_RGB32);
            image.fill(colour);
            QVERIFY(image.save(m_tiles.filePath(name), "PNG"));
        };
        write("land.png", QColor(0xF3, 0xEF, 0xE8));
        write("3/5/2.png", Qt::blue);
        ds::Options options;
        options.tilesDir = std_(m_tiles.path());
        options.log = [](const std::string&) {};
        m_server = std::make_unique<ds::DevServer>(options);
        m_server->start();
    }
    void cleanupTestCase() { m_server.reset(); }

    // At level z the columns and rows run from 0 to 2^z - 1. Level 3 ends at 7, so column 8 is
    // outside; level 0 has the single tile 0/0; 4194303 is 2^22 - 1, the last row of level 22.
    void tiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("picture");  // which file answers
        QTest::newRow("a drawn tile") << "/tiles/3/5/2.png" << 200 << "drawn";
        QTest::newRow("not drawn: plain land") << "/tiles/3/1/1.png" << 200 << "land";
        QTest::newRow("deepest level") << "/tiles/22/0/4194303.png" << 200 << "land";
        QTest::newRow("column outside the world") << "/tiles/3/8/1.png" << 404 << "";
        QTest::newRow("row outside the world") << "/tiles/0/0/1.png" << 404 << "";
        QTest::newRow("level too deep") << "/tiles/23/0/0.png" << 404 << "";
        QTest::newRow("leading zero") << "/tiles/3/05/2.png" << 404 << "";
        QTest::newRow("negative") << "/tiles/3/-1/2.png" << 404 << "";
        QTest::newRow("not a picture name") << "/tiles/3/5/2.jpg" << 404 << "";
        // Decoded, this path leads from 3/5 back up to land.png, which does exist. The 404 thus
        // shows that the name itself is refused, not that a file is lacking.
        QTest::newRow("a path, not a number") << "/tiles/3/5/..%2F..%2Fland.png" << 404 << "";
    }
    void tiles() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, picture);
        // No token: the map's tiles are public.
        const Answer answer = client().get(std_(path));
        QCOMPARE(answer.status, status);
        if (status != 200)
            return;
        QCOMPARE(answer.contentType, std::string("image/png"));
        const QImage tile = QImage::fromData(QByteArray::fromStdString(answer.raw), "PNG");
        // Each tile is one flat colour, so a single pixel tells which file was sent.
        QCOMPARE(tile.pixelColor(10, 10), picture == "drawn" ? QColor(Qt::blue) : QColor(0xF3, 0xEF, 0xE8));
    }

    void placeSearch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("first");  // the first names' opening parts, in order
        QTest::addColumn<int>("count");
        const QString branch = "42, 100 Feet Road";
        QTest::newRow("the branch dialog's address") << "q=42%2C%20100%20Feet%20Road%2C%20Indiranagar%2C%20Bengaluru"
                                                   << QStringList{branch} << 1;
        QTest::newRow("an area, the area itself first") << "q=indiranagar" << QStringList{"Indiranagar", "CMH Road"} << 5;
        QTest::newRow("the start of a word, any case") << "q=KORAMAN" << QStringList{"Koramangala"} << 3;
        QTest::newRow("every word must be there") << "q=koramangala%20lake" << QStringList{} << 0;
        // %25 decodes to "%", which matches anything in an SQL LIKE. No results means that it is
        // not passed on as a pattern.
        QTest::newRow("a wildcard is no word") << "q=%25" << QStringList{} << 0;
        QTest::newRow("nothing typed") << "q=" << QStringList{} << 0;
        QTest::newRow("limit") << "q=bengaluru&limit=2" << QStringList{"Bengaluru", "Domlur"} << 2;
        // An unreadable limit is no error: the search answers with 10 places, as many as without a
        // usable limit.
        QTest::newRow("a limit that is no number") << "q=bengaluru&limit=x" << QStringList{"Bengaluru"} << 10;
    }
    void placeSearch() {
        QFETCH(QString, query);
        QFETCH(QStringList, first);
        QFETCH(int, count);
        const Answer answer = client().get(std_("/places/search?format=json&" + query));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.json.is_array());
        QCOMPARE(int(answer.json.size()), count);
        for (int i = 0; i < first.size(); ++i) {
            const Json& place = answer.json[size_t(i)];
            // The added comma makes the expected text end where a part of the address ends, so
            // "Indiranagar" does not match a longer name that merely starts so. The coordinates
            // are strings in this format, not numbers.
            QVERIFY(q(place["display_name"].get<std::string>()).startsWith(first[i] + ","));
            QVERIFY(place["lat"].is_string() && place["lon"].is_string());
        }
    }

};

// The .moc include must follow the class, as the class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestDevServerMap)
#include "test_devserver_map.moc"
