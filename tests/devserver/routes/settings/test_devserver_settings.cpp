// The salon's settings on the stand-in service: who may change what, the profile's and branches' checks,
// the opening hours rules, the logo upload with its public address, and the public salon pages.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// Used twice: init() gives it to the demo accounts, and tokenOf() signs in with it.
const std::string kPassword = "salon-test-2468";

std::string std_(const QString& text) { return text.toStdString(); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// A square in one flat colour. The same side and colour give the same bytes within a run, which
// logo() relies on when it builds the picture again to compare it with the served file.
std::string pngBase64(int side, QColor fill = Qt::magenta) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// The path of an address on the service ("http://127.0.0.1:1234/files/logos/1-1.png" → "/files/logos/1-1.png").
std::string pathOf(const std::string& url) {
    // The search starts behind the "//", so the slashes of the scheme are passed over: in the
    // example "//" is at 5, the search begins at 7 and stops at 21. An address without a path
    // finds nothing, and substr would then throw.
    const size_t start = url.find('/', url.find("//") + 2);
    return url.substr(start);
}

}  // namespace

// Each test function gets its own demo salon from init(), so a test may rename, add or delete
// without tidying up. The rows of one table do share a salon, and ids and tokens hold only as long
// as the service they came from.
class TestDevServerSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    std::string m_serverFor;  // the test function the running service was started for
    // Works only while a service with the demo seed is running, that is from init() on. The
    // reference belongs to that service and must not be kept across a restart.
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    // Signs in anew at each call and keeps nothing, so a token from a service that has since been
    // replaced cannot slip in. Longer tests take one token and reuse it.
    std::string tokenOf(const std::string& login) { return client().token(login, kPassword); }
    std::string owner() { return tokenOf(demo().ownerEmail); }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    // The index counts from 0 in the seeded branches. A branch added by a test is not in this
    // list; its path has to be built from the id in the answer.
    std::string branch(int index) const {
        return b() + "/branches/" + std::to_string(demo().branchIds[static_cast<size_t>(index)]);
    }
    // Qt calls a _data function before init() runs for its first row, when there is no service yet
    // or still the previous function's. The tables therefore hold placeholders, and the test
    // itself fills in the ids.
    std::string expand(QString path) const {
        path.replace("{salon}", QString::number(demo().salonId));
        path.replace("{pending}", QString::number(demo().pendingSalonId));
        path.replace("{branch1}", QString::number(demo().branchIds[0]));
        path.replace("{branch2}", QString::number(demo().branchIds[1]));
        return std_(path);
    }
    // Reads the stored record afresh as the owner, so a test compares what was kept and not what a
    // change request echoed.
    Json business() { return client().get(b(), owner()).json["business"]; }
    // The index is the place in the branch list, where a newly added branch comes last: 2 is the
    // first one added to the two seeded.
    Json branchRecord(int index) {
        const Json list = client().get(b() + "/branches", owner()).json["branches"];
        return list[static_cast<size_t>(index)];
    }

private slots:
    void init() {
        // The rows of one table share a service (each compares only what it changes with what it found);
        // every other test function starts on a fresh demo salon.
        const std::string function = QTest::currentTestFunction();
        if (m_server && m_serverFor == function)
            return;
        // The old service is stopped before the new one is set up, so two never run side by side.
        m_server.reset();
        m_serverFor = function;
        ds::Options options;
        options.seed = "demo";
        options.demoPassword = kPassword;
        options.passwordIterations = 1000;
        // An empty function keeps the service's log out of the test output.
        options.log = [](const std::string&) {};
        m_server = std::make_unique<ds::DevServer>(options);
        m_server->start();
    }
    void cleanupTestCase() { m_server.reset(); }

    // The rows run on one service, so a change made by one is still there for the next. The
    // successful ones are chosen so that this does no harm: they touch a name, an area or add a
    // branch, none of which another row's status depends on.
    void permissions_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        const QString owner = "owner", manager = "manager", desk = "desk";  // resolved once the service runs
        const QString rename = R"({"name":"Glow & Grace Salon"})";
        const QString newBranch = R"({"name":"Whitefield"})";
        const QString week = R"({"hours":[{"weekday":1,"opens":"09:00","closes":"18:00"}]})";
        QTest::newRow("owner edits the salon") << owner << "PATCH" << "/businesses/{salon}" << rename << 200;
        QTest::newRow("manager may not edit the salon") << manager << "PATCH" << "/businesses/{salon}" << rename << 403;
        QTest::newRow("front desk may not edit the salon") << desk << "PATCH" << "/businesses/{salon}" << rename << 403;
        // A salon that the caller does not belong to answers 404, not 403, even though it exists
        // in the seed.
        QTest::newRow("another salon is unknown") << desk << "PATCH" << "/businesses/{pending}" << rename << 404;
        QTest::newRow("manager may not upload a logo")
            << manager << "POST" << "/businesses/{salon}/branding/logo" << R"({"data":"AAAA"})" << 403;
        QTest::newRow("manager may not remove the logo") << manager << "DELETE" << "/businesses/{salon}/branding/logo" << "" << 403;
        QTest::newRow("owner lists branches") << owner << "GET" << "/businesses/{salon}/branches" << "" << 200;
        QTest::newRow("manager lists branches") << manager << "GET" << "/businesses/{salon}/branches" << "" << 200;
        QTest::newRow("front desk may not list branches") << desk << "GET" << "/businesses/{salon}/branches" << "" << 403;
        QTest::newRow("manager adds a branch") << manager << "POST" << "/businesses/{salon}/branches" << newBranch << 201;
        QTest::newRow("front desk may not add a branch") << desk << "POST" << "/businesses/{salon}/branches" << newBranch << 403;
        QTest::newRow("manager edits a branch") << manager << "PATCH" << "/businesses/{salon}/branches/{branch2}" << R"({"area":"Koramangala"})" << 200;
        QTest::newRow("front desk may not set hours") << desk << "PUT" << "/businesses/{salon}/branches/{branch1}/hours" << week << 403;
        // The branch id is real but stands under the wrong salon. The pair has to match, or a
        // branch could be reached through any salon's path.
        QTest::newRow("branch of another salon") << owner << "PATCH" << "/businesses/{pending}/branches/{branch1}" << R"({"area":"x"})" << 404;
        QTest::newRow("no token") << "" << "GET" << "/businesses/{salon}/branches" << "" << 401;
    }
    void permissions() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        const std::string login = who == "owner"     ? demo().ownerEmail
                                  : who == "manager" ? demo().managerEmail
                                  : who == "desk"    ? demo().receptionistEmail
                                                     : std::string();
        const std::string token = login.empty() ? std::string() : tokenOf(login);
        // A failed sign-in gives an empty token, and the request would then go out as if nobody
        // had signed in. This stops the test with the real cause instead of a puzzling 401.
        QVERIFY(who.isEmpty() || !token.empty());
        const Answer answer = client().send(std_(method), expand(path), std_(body), token);
        QCOMPARE(answer.status, status);
    }

    // A value that breaks a rule gives 422 with its field names; a flag of the wrong type gives
    // 400 with none. The colour is different: a number in its place is still a 422 on the field.
    void profileChecks_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("empty name") << R"({"name":""})" << 422 << QStringList{"name"};
        QTest::newRow("blank name") << R"({"name":"   "})" << 422 << QStringList{"name"};
        // One letter more than 80; the tax id below is likewise one more than 20.
        QTest::newRow("long name") << QString(R"({"name":"%1"})").arg(QString(81, 'a')) << 422 << QStringList{"name"};
        QTest::newRow("short phone") << R"({"phone":"12345"})" << 422 << QStringList{"phone"};
        QTest::newRow("no address") << R"({"email":"salon.example"})" << 422 << QStringList{"email"};
        // The body has the keys in reverse, so the expected order shows that the answer follows
        // the form and not the request.
        QTest::newRow("all three, in the form's order")
            << R"({"email":"x","phone":"1","name":""})" << 422 << QStringList{"name", "phone", "email"};
        QTest::newRow("long tax id") << QString(R"({"taxId":"%1"})").arg(QString(21, '9')) << 422 << QStringList{"taxId"};
        QTest::newRow("five hex digits") << R"({"brandColor":"#E8205"})" << 422 << QStringList{"brandColor"};
        QTest::newRow("no hash") << R"({"brandColor":"E8205E"})" << 422 << QStringList{"brandColor"};
        QTest::newRow("colour as a number") << R"({"brandColor":12})" << 422 << QStringList{"brandColor"};
        QTest::newRow("listing not a flag") << R"({"marketplaceVisible":"no"})" << 400 << QStringList{};
        // Both ways of clearing in one body: null for the phone and an empty string for the
        // e-mail.
        QTest::newRow("cleared phone") << R"({"phone":null,"email":""})" << 200 << QStringList{};
        QTest::newRow("lower-case colour") << R"({"brandColor":"#e8205e"})" << 200 << QStringList{};
    }
    void profileChecks() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QStringList, fields);
        // Taken for each row, because earlier successful rows on the same service may already have
        // changed the record.
        const Json before = business();
        const Answer answer = client().send("PATCH", b(), std_(body), owner());
        QCOMPARE(answer.status, status);
        // The lists are compared in order, not as sets.
        QCOMPARE(answer.fieldKeys(), fields);
        const Json after = business();
        if (status != 200) {
            // A refusal must leave the whole record alone, also the valid keys of a body in which
            // another key was wrong.
            QCOMPARE(dumped(after), dumped(before));  // nothing changed
            return;
        }
        // Only the keys sent changed: the name, slug and links stay.
        QCOMPARE(dumped(after["name"]), dumped(before["name"]));
        QCOMPARE(dumped(after["link"]), dumped(before["link"]));
        const Json sent = Json::parse(std_(body));
        for (const auto& [key, value] : sent.items()) {
            // An empty string is expected back as null: "email":"" reads as null afterwards. Other
            // values come back as sent, so the lower-case colour keeps its case.
            const Json expected = value.is_string() && value.get<std::string>().empty() ? Json() : value;
            QCOMPARE(dumped(after[key]), dumped(expected));
        }
    }

    void renameKeepsLinks() {
        // The whole answer is kept, because the addresses sit in two places: the salon's own link
        // in "business" and the branches' in "links".
        const Json before = client().get(b(), owner()).json;
        const Answer answer =
            client().patch(b(), Json{{"name", "  Glow Studio  "}, {"marketplaceVisible", false}}, owner());
        QCOMPARE(answer.status, 200);
        const Json after = client().get(b(), owner()).json;
        QCOMPARE(after["business"]["name"].get<std::string>(), std::string("Glow Studio"));
        QCOMPARE(after["business"]["marketplaceVisible"].get<bool>(), false);
        // A new name must not make a new address, or links already handed out would stop working.
        QCOMPARE(dumped(after["business"]["link"]), dumped(before["business"]["link"]));
        QCOMPARE(dumped(after["links"]), dumped(before["links"]));
        // Null is a valid value here and clears the colour, while the malformed colours in
        // profileChecks are refused.
        QCOMPARE(client().patch(b(), Json{{"brandColor", nullptr}}, owner()).status, 200);
        QVERIFY(business()["brandColor"].is_null());
    }

    // A name is required when a branch is made, and an edit may leave it out but not clear it. The
    // last two rows break several rules at once and expect all the fields in a fixed order,
    // whatever the order in the body.
    void branchChecks_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("new without a name") << "POST" << R"({"city":"Pune"})" << QStringList{"name"};
        QTest::newRow("new with a blank name") << "POST" << R"({"name":"  "})" << QStringList{"name"};
        QTest::newRow("edit: name null") << "PATCH" << R"({"name":null})" << QStringList{"name"};
        // Just outside the limits of 90 degrees of latitude and 180 of longitude.
        QTest::newRow("coordinates out of range")
            << "POST" << R"({"name":"X","latitude":90.5,"longitude":-181})" << QStringList{"latitude", "longitude"};
        QTest::newRow("pin, phone and e-mail")
            << "PATCH" << R"({"email":"no","postcode":"5","phone":"98"})" << QStringList{"postcode", "phone", "email"};
    }
    void branchChecks() {
        QFETCH(QString, method);
        QFETCH(QString, body);
        QFETCH(QStringList, fields);
        const Json before = client().get(b() + "/branches", owner()).json;
        // A POST goes to the list and makes a branch, a PATCH goes to the second seeded branch;
        // the table needs only the method.
        const Answer answer =
            client().send(std_(method), method == "POST" ? b() + "/branches" : branch(1), std_(body), owner());
        QCOMPARE(answer.status, 422);
        QCOMPARE(answer.fieldKeys(), fields);
        // The whole list is compared, so neither a half-made branch nor a partly applied edit can
        // remain.
        QCOMPARE(dumped(client().get(b() + "/branches", owner()).json), dumped(before));
    }

    // Follows one branch from creation through an edit, as its later steps need the id and the
    // address that the first answers give.
    void branchCreateAndEdit() {
        const std::string token = owner();
        const Answer created = client().post(
            b() + "/branches",
            Json{{"name", " Whitefield "}, {"city", "Bengaluru"}, {"walkInQueue", false}, {"onlineBooking", true},
                 {"latitude", 12.9698}, {"longitude", 77.75}},
            token);
        QCOMPARE(created.status, 201);
        const Json record = created.json["branch"];
        QCOMPARE(record["name"].get<std::string>(), std::string("Whitefield"));
        // The seed has two branches, so the next code is B3. No code was sent; the service gives
        // it.
        QCOMPARE(record["code"].get<std::string>(), std::string("B3"));
        QCOMPARE(record["walkInQueue"].get<bool>(), false);
        QCOMPARE(record["latitude"].get<double>(), 12.9698);
        // No hours were sent either, yet the new branch has an entry for each of the seven days.
        QCOMPARE(record["hours"].size(), size_t(7));
        const Json context = client().get(b(), token).json;
        QCOMPARE(context["links"].size(), size_t(3));
        QCOMPARE(context["links"][2]["name"].get<std::string>(), std::string("Whitefield"));
        // Kept from before the rename, to be compared with the address after it.
        const std::string url = context["links"][2]["url"].get<std::string>();

        // null clears; absent keys stay; a rename keeps the link.
        const std::string path = b() + "/branches/" + std::to_string(record["id"].get<std::int64_t>());
        QCOMPARE(client().patch(path, Json{{"city", nullptr}, {"name", "Whitefield East"}, {"latitude", nullptr}}, token).status,
                 200);
        // Read again from the list rather than from the PATCH answer, so what is checked was
        // really stored.
        const Json edited = branchRecord(2);
        QVERIFY(edited["city"].is_null());
        QVERIFY(edited["latitude"].is_null());
        // The latitude was cleared and the longitude not mentioned. Each key stands for itself, so
        // clearing one does not clear its partner.
        QCOMPARE(edited["longitude"].get<double>(), 77.75);
        QCOMPARE(edited["name"].get<std::string>(), std::string("Whitefield East"));
        QCOMPARE(client().get(b(), token).json["links"][2]["url"].get<std::string>(), url);
    }

    // The field name counts the place in the list from 0, not the weekday: in "hours.1.closes" the
    // second entry is at fault, whichever day it is. The message names the day in words.
    void hours_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field"); // the day's place in the list and the key refused, with the message
        QTest::newRow("two days") << R"({"hours":[{"weekday":1,"opens":"09:00","closes":"20:00"},{"weekday":2,"opens":"10:30","closes":"19:00"}]})"
                                  << 200 << "" << "";
        // An empty list is a valid week in which the branch never opens; it is not taken for
        // missing input.
        QTest::newRow("closed all week") << R"({"hours":[]})" << 200 << "" << "";
        QTest::newRow("closing before opening")
            << R"({"hours":[{"weekday":1,"opens":"20:00","closes":"09:00"}]})" << 422
            << "Monday: the closing time must be after the opening time." << "hours.0.closes";
        QTest::newRow("same time") << R"({"hours":[{"weekday":7,"opens":"10:00","closes":"10:00"}]})" << 422
                                   << "Sunday: the closing time must be after the opening time." << "hours.0.closes";
        QTest::newRow("one-digit hour") << R"({"hours":[{"weekday":3,"opens":"9:00","closes":"18:00"}]})" << 422
                                        << "Wednesday: enter the times as HH:MM." << "hours.0.opens";
        // The first day is sound, so the refusal must find the second and must not store the
        // first.
        QTest::newRow("an unreadable closing time, second day")
            << R"({"hours":[{"weekday":1,"opens":"09:00","closes":"18:00"},{"weekday":2,"opens":"09:00","closes":"6pm"}]})"
            << 422 << "Tuesday: enter the times as HH:MM." << "hours.1.closes";
        QTest::newRow("no such weekday") << R"({"hours":[{"weekday":8,"opens":"09:00","closes":"18:00"}]})" << 422
                                         << "Each day needs a weekday from 1 (Monday) to 7 (Sunday)." << "hours.0.weekday";
        QTest::newRow("a day twice")
            << R"({"hours":[{"weekday":2,"opens":"09:00","closes":"18:00"},{"weekday":2,"opens":"10:00","closes":"18:00"}]})"
            << 422 << "Tuesday is given more than once." << "hours.1.weekday";
        // Eight entries must repeat a day, here Monday. The message is about the number and the
        // field is the list itself, so the length is checked before single days are looked at.
        QTest::newRow("eight days")
            << R"({"hours":[{"weekday":1,"opens":"09:00","closes":"18:00"},{"weekday":2,"opens":"09:00","closes":"18:00"},)"
               R"({"weekday":3,"opens":"09:00","closes":"18:00"},{"weekday":4,"opens":"09:00","closes":"18:00"},)"
               R"({"weekday":5,"opens":"09:00","closes":"18:00"},{"weekday":6,"opens":"09:00","closes":"18:00"},)"
               R"({"weekday":7,"opens":"09:00","closes":"18:00"},{"weekday":1,"opens":"10:00","closes":"18:00"}]})"
            << 422 << "Give each day of the week at most once." << "hours";
        // An object where a list belongs is a malformed request: 400, with no field named.
        QTest::newRow("no list") << R"({"hours":{}})" << 400 << "" << "";
    }
    void hours() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // Read again for each row, since the rows share a service and the successful ones replace
        // the week.
        const Json before = branchRecord(0)["hours"];
        const Answer answer = client().send("PUT", branch(0) + "/hours", std_(body), owner());
        QCOMPARE(answer.status, status);
        if (!message.isEmpty())
            QCOMPARE(answer.message(), message);
        QCOMPARE(answer.fieldKeys(), field.isEmpty() ? QStringList() : QStringList{field});
        // The dots in "hours.0.closes" are part of one key. Only slashes divide the path, so it
        // reaches a single entry of "fields".
        if (!field.isEmpty())
            QCOMPARE(answer.str(("/error/fields/" + field.toStdString()).c_str()), message);
        const Json after = branchRecord(0)["hours"];
        // The request replaces the whole week: after "two days" just these two remain, in the
        // order sent, and nothing is merged with the seeded hours.
        if (status == 200)
            QCOMPARE(dumped(after), dumped(Json::parse(std_(body))["hours"]));
        else
            QCOMPARE(dumped(after), dumped(before));
    }

    // Runs through a logo's life in order: upload, replace, remove. Each step uses the address
    // that the step before it gave.
    void logo() {
        const std::string token = owner();
        const std::string path = b() + "/branding/logo";
        QCOMPARE(client().post(path, Json{{"data", pngBase64(64)}}, token).status, 200);
        const std::string first = business()["logoUrl"].get<std::string>();
        // rfind from position 0 succeeds only at the very start, so this is a test for the
        // beginning of the address. The port is left open because it can differ from run to run.
        QVERIFY(first.rfind("http://127.0.0.1:", 0) == 0);
        // Plain address, no token.
        const Answer file = client().get(pathOf(first));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.contentType, std::string("image/png"));
        // The served file must equal the uploaded one byte for byte, so it is neither scaled nor
        // encoded again.
        QCOMPARE(QByteArray::fromStdString(file.raw).toBase64().toStdString(), pngBase64(64));

        // A new upload gets a new address; the old one goes.
        QCOMPARE(client().post(path, Json{{"data", pngBase64(32, Qt::cyan)}}, token).status, 200);
        const std::string second = business()["logoUrl"].get<std::string>();
        // A client that has cached the old address would otherwise go on showing the old picture.
        QVERIFY(second != first);
        QCOMPARE(client().get(pathOf(first)).status, 404);
        QCOMPARE(client().get(pathOf(second)).status, 200);

        QCOMPARE(client().send("DELETE", path, {}, token).status, 200);
        QVERIFY(business()["logoUrl"].is_null());
        // Removing the logo must take away the file too, not just the address in the record; its
        // plain address needs no token and would still work.
        QCOMPARE(client().get(pathOf(second)).status, 404);
        QCOMPARE(client().get("/files/logos/x.png").status, 404);
    }

    void demoLogo() {
        // The demo salon starts with its own 512 px logo, at an address of this service.
        const std::string url = business()["logoUrl"].get<std::string>();
        // Parts 0 to 2 between the slashes are "http:", an empty one and the host with its port,
        // which together make the origin. Comparing it shows that the seeded address follows the
        // port this service really got.
        QCOMPARE(q(url).section('/', 0, 2), q(m_server->origin()));
        const Answer file = client().get(pathOf(url));
        QCOMPARE(file.status, 200);
        const QImage logo = QImage::fromData(QByteArray::fromStdString(file.raw), "PNG");
        QCOMPARE(logo.size(), QSize(512, 512));
    }

    void logoRefused_data() {
        QTest::addColumn<QString>("data");
        // Built without the service, which is not running for this function yet when the table is
        // filled.
        const QString png = q(pngBase64(16));
        QVERIFY(png.contains('='));  // the picture's Base64 ends in padding (or the case below proves nothing)
        QTest::newRow("not base64") << "not base64!";
        // Many Base64 decoders skip line breaks and accept missing padding, so this row and the
        // next ask for strict reading: the same picture passes in its proper form.
        QTest::newRow("line breaks") << png.left(8) + "\n" + png.mid(8);
        QTest::newRow("no padding") << QString(png).remove('=');
        // Sound Base64 of something that is no picture, so decoding succeeds and the image check
        // has to refuse it.
        QTest::newRow("text") << QString::fromLatin1(QByteArray("hello, this is not a picture at all").toBase64());
        // A proper picture, refused for its size alone: 2049 is one pixel more than 2048.
        QTest::newRow("too wide") << q(pngBase64(2049));
        QTest::newRow("empty") << "";
    }
    void logoRefused() {
        QFETCH(QString, data);
        const Answer answer = client().post(b() + "/branding/logo", Json{{"data", std_(data)}}, owner());
        QCOMPARE(answer.status, 422);
        // The reasons differ from row to row, but the user reads the same sentence for each.
        QCOMPARE(answer.message(), QStringLiteral("That picture could not be read."));
    }

    // Guards the seed rather than a route: pages and other tests count on both demo branches being
    // filled in.
    void demoBranches() {
        const Json indiranagar = branchRecord(0), koramangala = branchRecord(1);
        for (const Json& record : {indiranagar, koramangala}) {
            QVERIFY(record["cancellationPolicy"].is_string());
            QVERIFY(record["addressLine1"].is_string());
            QVERIFY(record["phone"].is_string());
            QVERIFY(record["latitude"].is_number());
        }
        QCOMPARE(indiranagar["hours"].size(), size_t(7));
        // Six entries ending with weekday 6, Saturday: a closed day is left out of the list, here
        // Sunday. Taking the last entry relies on the list being in weekday order.
        QCOMPARE(koramangala["hours"].size(), size_t(6));
        QCOMPARE(koramangala["hours"].back()["weekday"].get<int>(), 6);
        // The manager (who may not edit the salon) sees both; the context says it may manage branches.
        const Json context = client().get(b(), tokenOf(demo().managerEmail)).json;
        const auto& permissions = context["myPermissions"];
        // The two checks belong together: the manager may manage branches but not the salon, which
        // matches the statuses expected in permissions().
        QVERIFY(std::find(permissions.begin(), permissions.end(), "branches.manage") != permissions.end());
        QVERIFY(std::find(permissions.begin(), permissions.end(), "business.manage") == permissions.end());
    }

    // The pages are asked for without a token, at the addresses that the owner's context gives
    // out.
    void publicPages() {
        const Json context = client().get(b(), owner()).json;
        const Answer salon = client().get(pathOf(context["business"]["link"].get<std::string>()));
        QCOMPARE(salon.status, 200);
        QVERIFY(salon.contentType.rfind("text/html", 0) == 0);
        // The "&" of the name must arrive as "&amp;", which shows that the name is escaped when it
        // is put into the HTML.
        QVERIFY(salon.raw.find("Glow &amp; Grace Salon") != std::string::npos);
        QVERIFY(salon.raw.find("Koramangala") != std::string::npos);
        // The first link belongs to the first branch, Indiranagar, in the same order as the branch
        // list.
        const Answer branchPage = client().get(pathOf(context["links"][0]["url"].get<std::string>()));
        QCOMPARE(branchPage.status, 200);
        QVERIFY(branchPage.raw.find("Indiranagar") != std::string::npos);
        QCOMPARE(client().get("/s/no-such-salon").status, 404);
    }
};

// Starts a GUI application, unlike the guiless form; the .moc include must come after the class
// because its Q_OBJECT is in this .cpp.
QTEST_MAIN(TestDevServerSettings)
#include "test_devserver_settings.moc"
