// The service under attack and load: replays that survive a crash, bounded requests, guessed codes and
// passwords, refresh-token reuse and a branch-limited member's lists.

#include "service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

const std::string kPassword = "salon-test-2468";

ds::Options options(const std::string& db = ":memory:") {
    ds::Options o;
    o.seed = "demo";
    o.dev = true;
    o.db = db;
    o.demoPassword = kPassword;
    o.passwordIterations = 1000;
    o.log = [](const std::string&) {};
    return o;
}

std::unique_ptr<ds::DevServer> startServer(const std::string& db = ":memory:") {
    auto server = std::make_unique<ds::DevServer>(options(db));
    server->start();
    return server;
}

int connectTo(int port) {
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// Sends all of `bytes` on `sock`; false once the service stops taking them.
bool sendAll(int sock, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Sends a request as given, byte for byte (a body in pieces of 64 KB, as a chunked body when `chunked`), and
// returns the status of the answer, or 0 when none came.
int rawStatus(int port, const std::string& head, const std::string& body, bool chunked) {
    const int sock = connectTo(port);
    if (sock < 0)
        return 0;
    bool open = sendAll(sock, head);
    const size_t piece = 64 * 1024;
    for (size_t at = 0; open && at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        if (chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            open = sendAll(sock, size + part + "\r\n");
        } else {
            open = sendAll(sock, part);
        }
    }
    if (open && chunked)
        sendAll(sock, "0\r\n\r\n");
    std::string reply;
    char buffer[4096];
    pollfd fd{sock, POLLIN, 0};
    while (reply.find("\r\n") == std::string::npos && ::poll(&fd, 1, 10000) == 1) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(sock);
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.substr(9, 3).c_str());
}

// The status of the first line that comes back on `sock` within `ms` (100 for "100 Continue"), or 0.
int firstStatus(int sock, int ms) {
    std::string reply;
    char buffer[4096];
    pollfd fd{sock, POLLIN, 0};
    while (reply.find("\r\n") == std::string::npos && ::poll(&fd, 1, ms) == 1) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.substr(9, 3).c_str());
}

// Sends `body` on `sock`, each send waiting at most `seconds` for room: a service that stops reading ends
// the loop instead of the test.
void sendWithin(int sock, const std::string& body, long seconds) {
    timeval wait{seconds, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sendAll(sock, body);
}

// What the process holds in memory now, in bytes.
size_t residentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long total = 0, resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &total, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

class TestDevServerHardening : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    ds::DemoSeed m_demo;
    ServiceClient client() const { return ServiceClient(*m_server); }
    std::string tokenOf(const std::string& email) { return client().token(email, kPassword); }
    std::string b() const { return "/businesses/" + std::to_string(m_demo.salonId); }
    std::string br(int index) const {
        return b() + "/branches/" + std::to_string(m_demo.branchIds[static_cast<size_t>(index)]);
    }
    Json walkIn(const std::string& name) const {
        return Json{{"customer", {{"name", name}, {"phone", ""}}},
                    {"serviceIds", {m_demo.serviceIds[0]}},
                    {"priority", false}};
    }
    std::int64_t count(const std::string& sql) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql).value_or(-1);
    }

  private slots:
    void init() {
        m_server = startServer();
        m_demo = *m_server->demo();
    }
    void cleanup() { m_server.reset(); }

    // A request stopped right after its rows were committed (the reply never left) or before they were:
    // after a restart on the same file its retry with the key gives one walk-in, never two or none.
    void replaySurvivesACrash_data() {
        QTest::addColumn<bool>("afterCommit");
        QTest::newRow("stopped after the commit") << true;
        QTest::newRow("stopped before the handler") << false;
    }
    void replaySurvivesACrash() {
        QFETCH(bool, afterCommit);
        QTemporaryDir dir;
        const std::string file = dir.filePath("crash.sqlite").toStdString();
        m_server = startServer(file);
        m_demo = *m_server->demo();
        const std::string token = tokenOf(m_demo.receptionistEmail);
        const std::string key = "crashreplay0000000000001";
        const std::string sql = "SELECT COUNT(*) FROM bookings WHERE type = 'walk_in' AND created_by IS NOT NULL";
        const std::int64_t before = count(sql);

        auto stop = [](const std::string& method, const std::string& path) {
            if (method == "POST" && path.find("/walk-ins") != std::string::npos)
                throw ds::CommitHookStop{};
        };
        if (afterCommit)
            m_server->setCommittedHook(stop);
        else
            m_server->setHandlerHook(stop);
        Answer lost = client().post(br(0) + "/walk-ins", walkIn("Crash Guest"), token, key);
        QVERIFY(lost.status == 0 || lost.status >= 500);
        QCOMPARE(count(sql), before + (afterCommit ? 1 : 0));

        m_server.reset();
        m_server = startServer(file);
        Answer retried = client().post(br(0) + "/walk-ins", walkIn("Crash Guest"), token, key);
        QCOMPARE(retried.status, 201);
        QCOMPARE(count(sql), before + 1);
        Answer again = client().post(br(0) + "/walk-ins", walkIn("Crash Guest"), token, key);
        QCOMPARE(q(again.raw), q(retried.raw));
        QCOMPARE(count(sql), before + 1);
    }

    // Requests past a limit are refused with their status, before anything is written.
    void limits_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("nested 200,000 deep") << "deep" << 400;
        QTest::newRow("nested 65 deep") << "deep65" << 400;
        QTest::newRow("a list of 1,001 service ids") << "list" << 400;
        QTest::newRow("a list of 100,000 service ids") << "longList" << 400;
        QTest::newRow("an object of 1,001 keys") << "wide" << 400;
        QTest::newRow("2 MB chunked to a form") << "formChunked" << 413;
        QTest::newRow("17 MB with a length") << "large" << 413;
        QTest::newRow("17 MB chunked") << "largeChunked" << 413;
        QTest::newRow("150 headers") << "headers" << 431;
        QTest::newRow("a 40 KB header") << "longHeader" << 431;
        QTest::newRow("plain text") << "text" << 415;
        QTest::newRow("a form") << "form" << 415;
        // Two ends of the body that a proxy and the service could read apart: refused, not guessed.
        QTest::newRow("a length and chunked") << "lengthAndChunked" << 400;
    }
    void limits() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        const std::string token = tokenOf(m_demo.receptionistEmail);
        const std::string sql = "SELECT COUNT(*) FROM bookings WHERE type = 'walk_in'";
        const std::int64_t before = count(sql);

        Json body = walkIn("Limit Guest");
        std::string text = body.dump();
        std::string contentType = "application/json";
        std::string extra;
        bool chunked = false;
        if (kind == "deep") {
            text = "{\"customer\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
        } else if (kind == "deep65") {
            body["customer"]["tags"] = Json::array();
            Json* inner = &body["customer"]["tags"];
            for (int i = 0; i < 63; ++i) { // the body and "customer" are two levels already
                inner->push_back(Json::array());
                inner = &inner->back();
            }
            text = body.dump();
        } else if (kind == "list" || kind == "longList") {
            body["serviceIds"] = Json::array();
            for (int i = 0; i < (kind == "list" ? 1001 : 100000); ++i)
                body["serviceIds"].push_back(m_demo.serviceIds[0]);
            text = body.dump();
        } else if (kind == "wide") {
            for (int i = 0; i < 1001; ++i)
                body["customer"]["x" + std::to_string(i)] = i;
            text = body.dump();
        } else if (kind == "formChunked") {
            body["customer"]["name"] = std::string(2 * 1024 * 1024, 'a');
            text = body.dump();
            chunked = true;
        } else if (kind == "large" || kind == "largeChunked") {
            body["customer"]["name"] = std::string(17 * 1024 * 1024, 'a');
            text = body.dump();
            chunked = kind == "largeChunked";
        } else if (kind == "headers") {
            for (int i = 0; i < 150; ++i)
                extra += "X-Extra-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
        } else if (kind == "longHeader") {
            extra = "X-Long: " + std::string(40 * 1024, 'x') + "\r\n";
        } else if (kind == "lengthAndChunked") {
            chunked = true;
            extra = "Content-Length: " + std::to_string(text.size()) + "\r\n";
        } else if (kind == "text") {
            contentType = "text/plain";
        } else if (kind == "form") {
            contentType = "application/x-www-form-urlencoded";
            text = "customer=Limit+Guest";
        }
        std::string head = "POST /api/v1" + br(0) + "/walk-ins HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           "Authorization: Bearer " + token + "\r\nIdempotency-Key: limitkey000000000000000" +
                           std::to_string(QTest::currentDataTag()[0] % 10) + "\r\nContent-Type: " + contentType +
                           "\r\nConnection: close\r\n" + extra;
        head += chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                        : "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n";
        QCOMPARE(rawStatus(m_server->port(), head, text, chunked), status);
        QCOMPARE(count(sql), before);
        // The service still answers.
        QCOMPARE(client().get("/me", token).status, 200);
    }

    // A declared length over the route's limit is refused from the head, before the body is read: no
    // "100 Continue" invites it. A form takes 1 MB, a call without a token 64 KB, the logo upload its
    // picture's Base64.
    void refusedFromTheHead_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("token"); // "owner", "unknown" (well formed, never issued) or "" (none)
        QTest::addColumn<int>("status");
        QTest::newRow("17 MB to a walk-in") << "{br0}/walk-ins" << 17 * 1024 * 1024 << "owner" << 413;
        QTest::newRow("2 MB to a walk-in") << "{br0}/walk-ins" << 2 * 1024 * 1024 << "owner" << 413;
        QTest::newRow("900 KB to a walk-in") << "{br0}/walk-ins" << 900 * 1024 << "owner" << 100;
        QTest::newRow("900 KB to a walk-in, no token") << "{br0}/walk-ins" << 900 * 1024 << "" << 401;
        QTest::newRow("900 KB to a walk-in, unknown token") << "{br0}/walk-ins" << 900 * 1024 << "unknown" << 401;
        QTest::newRow("60 KB to a walk-in, no token") << "{br0}/walk-ins" << 60 * 1024 << "" << 100;
        QTest::newRow("100 KB to a sign-in") << "/auth/login" << 100 * 1024 << "" << 413;
        QTest::newRow("2 MB to the logo") << "{b}/branding/logo" << 2 * 1024 * 1024 << "owner" << 100;
        QTest::newRow("2 MB to the logo, no token") << "{b}/branding/logo" << 2 * 1024 * 1024 << "" << 401;
        QTest::newRow("5 MB to the logo") << "{b}/branding/logo" << 5 * 1024 * 1024 << "owner" << 413;
        QTest::newRow("100 KB to no route") << "/nowhere" << 100 * 1024 << "owner" << 413;
    }
    void refusedFromTheHead() {
        QFETCH(QString, path);
        QFETCH(int, length);
        QFETCH(QString, token);
        QFETCH(int, status);
        path.replace("{br0}", QString::fromStdString(br(0))).replace("{b}", QString::fromStdString(b()));
        const std::string bearer = token == "owner" ? tokenOf(m_demo.ownerEmail)
                                   : token == "unknown" ? std::string(43, 'A')
                                                        : std::string();
        const int sock = connectTo(m_server->port());
        QVERIFY(sock >= 0);
        const std::string head = "POST /api/v1" + path.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                 (bearer.empty() ? std::string() : "Authorization: Bearer " + bearer + "\r\n") +
                                 "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                                 std::to_string(length) + "\r\n\r\n";
        QCOMPARE(::send(sock, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
        QCOMPARE(firstStatus(sock, 5000), status);
        ::close(sock);
    }

    // A refusal from the head to a client that sends its whole body before it reads (as the common HTTP
    // clients do, without "Expect") reaches it: the body is read and dropped first, so the client reads the
    // answer, not a reset.
    void earlyRefusalIsRead_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::newRow("300 KB to a sign-in") << "/auth/login" << 300 * 1024 << false << 413;
        QTest::newRow("2 MB to a walk-in") << "{br0}/walk-ins" << 2 * 1024 * 1024 << true << 413;
        QTest::newRow("900 KB to a walk-in, no token") << "{br0}/walk-ins" << 900 * 1024 << false << 401;
    }
    void earlyRefusalIsRead() {
        QFETCH(QString, path);
        QFETCH(int, length);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        path.replace("{br0}", QString::fromStdString(br(0)));
        const std::string token = signedIn ? tokenOf(m_demo.ownerEmail) : std::string();
        const std::string body = "{\"x\":\"" + std::string(size_t(length), 'a') + "\"}";
        for (int i = 0; i < 5; ++i) // the reset, where it happens, comes with the timing: five tries
            QCOMPARE(client().send("POST", path.toStdString(), body, token).status, status);
    }

    // The bodies held across connections stay within one budget: 200 signed-in callers each send all but
    // the last byte of a body just under a form's limit. The ones beyond the budget are refused (503) from
    // their head, and what the process holds grows by the budget at most, not by 200 bodies.
    void bodiesHeldAreBounded() {
        constexpr int kCallers = 200;
        constexpr size_t kLength = 1000 * 1000;
        constexpr size_t kBudget = 64 * 1024 * 1024;
        const std::string path = "/api/v1" + br(0) + "/walk-ins";
        const std::string token = tokenOf(m_demo.receptionistEmail);
        const std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                 "Authorization: Bearer " + token + "\r\n" +
                                 "Content-Length: " + std::to_string(kLength) + "\r\n\r\n";
        const std::string body(kLength - 1, ' ');
        QCOMPARE(client().get("/me").status, 401); // the service is up and has answered once
        const size_t before = residentBytes();
        QVERIFY(before > 0);

        std::vector<int> sockets;
        int busy = 0;
        size_t peak = before;
        for (int i = 0; i < kCallers; ++i) {
            const int sock = connectTo(m_server->port());
            QVERIFY(sock >= 0);
            sockets.push_back(sock);
            if (::send(sock, head.data(), head.size(), MSG_NOSIGNAL) != ssize_t(head.size()))
                continue;
            sendWithin(sock, body, 2);
            peak = std::max(peak, residentBytes());
        }
        for (int i = 0; i < 20; ++i) { // the last bodies reach the service
            QTest::qWait(50);
            peak = std::max(peak, residentBytes());
        }
        for (int sock : sockets)
            busy += firstStatus(sock, 0) == 503 ? 1 : 0;
        const double grownMb = double(peak - before) / (1024 * 1024);
        qInfo("%d of %d callers refused as busy; the process grew by %.0f MB", busy, kCallers, grownMb);
        QVERIFY2(busy >= kCallers - int(kBudget / kLength) - 1, qPrintable(QString::number(busy)));
        QVERIFY2(peak - before < kBudget + 40 * 1024 * 1024, qPrintable(QString::number(grownMb)));
        for (int sock : sockets)
            ::close(sock);

        // Their room comes back once they have gone: a body of the same size is read and judged again.
        QTRY_VERIFY_WITH_TIMEOUT(client().send("POST", br(0) + "/walk-ins", std::string(kLength, ' '), token).status != 503,
                                 5000);
    }

    // A stranger without a token cannot starve every desk: 64 connections from one address whose heads each
    // declare a form-sized body (refused at once, 401: without a known token a body is 64 KB at most, and a
    // desk whose token ran out refreshes it), then 64 more each
    // declaring just under 64 KB and sending all but its last byte (beyond the address's room they are busy
    // at once). While they hold, every salon's sign-ins and signed-in writes go through, what the process
    // holds grows by little, and the room comes back once they go.
    void strangersStarveNoDesk() {
        constexpr int kCallers = 64;
        const std::string path = "/api/v1" + br(0) + "/walk-ins";
        QCOMPARE(client().get("/me").status, 401);
        const size_t before = residentBytes();
        QVERIFY(before > 0);
        // The stranger's own loopback address, apart from the desks' 127.0.0.1.
        const auto strangerSocket = [&] {
            const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(0x7f000063); // 127.0.0.99
            if (::bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                ::close(sock);
                return -1;
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(m_server->port()));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                ::close(sock);
                return -1;
            }
            return sock;
        };
        const auto flood = [&](size_t length, bool sendBody, std::vector<int>& sockets) {
            const std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                     "Authorization: Bearer " + std::string(43, 'Z') + "\r\n" +
                                     (sendBody ? "" : "Expect: 100-continue\r\n") +
                                     "Content-Length: " + std::to_string(length) + "\r\n\r\n";
            const std::string body(length - 1, ' ');
            for (int i = 0; i < kCallers; ++i) {
                const int sock = strangerSocket();
                if (sock < 0)
                    continue;
                sockets.push_back(sock);
                if (::send(sock, head.data(), head.size(), MSG_NOSIGNAL) != ssize_t(head.size()) || !sendBody)
                    continue;
                sendWithin(sock, body, 1);
            }
        };
        std::vector<int> large, small;
        flood(1000 * 1000, false, large);
        flood(60 * 1024, true, small);
        QVERIFY(large.size() == size_t(kCallers) && small.size() == size_t(kCallers));
        int tooLarge = 0, busy = 0;
        for (int sock : large)
            tooLarge += firstStatus(sock, 2000) == 401 ? 1 : 0;
        for (int sock : small)
            busy += firstStatus(sock, 300) == 503 ? 1 : 0;
        QCOMPARE(tooLarge, kCallers);
        QVERIFY2(busy >= kCallers - 1, qPrintable(QString::number(busy)));

        // While the stranger's connections are open: every salon signs in, and a signed-in write goes through.
        QElapsedTimer took;
        took.start();
        for (const std::string& email : {m_demo.ownerEmail, m_demo.receptionistEmail, m_demo.managerEmail,
                                         m_demo.staffEmail, m_demo.accountantEmail}) {
            const Answer signedIn = client().login(email, kPassword);
            QVERIFY2(signedIn.status == 200, signedIn.raw.c_str());
        }
        const std::string token = tokenOf(m_demo.receptionistEmail);
        QCOMPARE(client().post(br(0) + "/walk-ins", walkIn("During the flood"), token, std::string(24, 'f')).status, 201);
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        const double grownMb = double(residentBytes() - before) / (1024 * 1024);
        qInfo("%d refused for their token, %d busy; the process grew by %.1f MB", tooLarge, busy, grownMb);
        QVERIFY2(residentBytes() - before < 24 * 1024 * 1024, qPrintable(QString::number(grownMb)));
        for (int sock : large)
            ::close(sock);
        for (int sock : small)
            ::close(sock);

        // The address's room comes back once its connections have gone. Each try takes the room and gives it
        // back on closing, so it runs until one succeeds and never again: the macro's own re-checks would
        // otherwise try again before the service has seen the last try's connection close, and find no room.
        const auto roomFor60Kb = [&] {
            const int sock = strangerSocket();
            const std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                     "Expect: 100-continue\r\nContent-Length: 60000\r\n\r\n";
            const bool room = sock >= 0 && ::send(sock, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size()) &&
                              firstStatus(sock, 2000) == 100;
            if (sock >= 0)
                ::close(sock);
            return room;
        };
        bool roomBack = false;
        QTRY_VERIFY_WITH_TIMEOUT(roomBack || (roomBack = roomFor60Kb()), 5000);
    }

    // Guessing an e-mailed code: the fifth wrong try spends it, so the right one no longer works either. A
    // second code asked for by address leaves the first one working.
    void guessedCodesAreSpent() {
        ServiceClient c = client();
        const std::string email = m_demo.ownerEmail;
        const std::string code = c.post("/auth/otp/request", Json{{"email", email}}).json.value("devCode", "");
        QCOMPARE(code.size(), size_t(6));
        const std::string wrong = code == "000000" ? "111111" : "000000";
        for (int i = 0; i < 5; ++i)
            QCOMPARE(c.post("/auth/otp/login", Json{{"email", email}, {"code", wrong}}).status, 422);
        QCOMPARE(c.post("/auth/otp/login", Json{{"email", email}, {"code", code}}).status, 422);

        const std::string first = c.post("/auth/password/forgot", Json{{"email", email}}).json.value("devCode", "");
        QCOMPARE(c.post("/auth/password/forgot", Json{{"email", email}}).status, 200);
        Answer reset = c.post("/auth/password/reset",
                              Json{{"email", email}, {"code", first}, {"newPassword", "another-pass-1357"}});
        QCOMPARE(reset.status, 200);
        // Asking for codes is limited per address asked about (the answer does not say whether it has an account).
        Answer asked;
        for (int i = 0; i < 6; ++i)
            asked = c.post("/auth/password/forgot", Json{{"email", "nobody@example.com"}});
        QCOMPARE(asked.status, 429);
    }

    // Wrong passwords make the account wait, longer each time, by the service's clock; the wait ends by
    // itself, and then the right password works.
    void wrongPasswordsWait() {
        ServiceClient c = client();
        const std::string login = m_demo.managerEmail;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(c.login(login, "wrong-password").status, 401);
        QCOMPARE(c.login(login, "wrong-password").status, 401); // the fourth: 1 s to wait
        Answer waiting = c.login(login, kPassword);
        QCOMPARE(waiting.status, 429);
        QCOMPARE(waiting.code(), "too_many_attempts");
        QCOMPARE(waiting.at("/error/retryAfter").get<int>(), 1);
        m_server->advanceClock(std::chrono::seconds(2));
        QCOMPARE(c.login(login, "wrong-password").status, 401); // the fifth: 2 s
        m_server->advanceClock(std::chrono::seconds(1));
        QCOMPARE(c.login(login, kPassword).status, 429);
        m_server->advanceClock(std::chrono::seconds(2));
        QCOMPARE(c.login(login, kPassword).status, 200);
        // Another account from the same address is not held up.
        QCOMPARE(c.login(m_demo.ownerEmail, kPassword).status, 200);
    }

    // A sign-in with an unknown login costs what a wrong password for a known account costs (the check runs
    // against a decoy hash at the same iteration count), so the time taken does not tell who has an account.
    // The real iteration count; medians of a few tries, the two kinds taking turns so a busy machine slows
    // both alike; each account and the caller stay below their throttles.
    void unknownAccountsTakeAsLongAsKnownOnes() {
        ds::Options o = options();
        o.seed.clear();
        o.passwordIterations = ds::Options().passwordIterations;
        m_server = std::make_unique<ds::DevServer>(o);
        m_server->start();
        ServiceClient c = client();
        std::vector<std::string> known;
        for (int i = 0; i < 3; ++i) {
            known.push_back("timing" + std::to_string(i) + "@example.com");
            const Answer registered = c.post(
                "/auth/register", Json{{"name", "Timing " + std::to_string(i)}, {"email", known.back()}, {"password", kPassword}});
            QVERIFY2(registered.status == 200 || registered.status == 201, registered.raw.c_str());
        }
        QCOMPARE(c.login("nobody@example.com", "wrong-password").status, 401); // the decoy is made on first use
        auto timed = [&c](const std::string& login) {
            const auto start = std::chrono::steady_clock::now();
            const int status = c.login(login, "wrong-password").status;
            return std::make_pair(status, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        };
        std::vector<double> knownMs, unknownMs;
        for (int i = 0; i < 6; ++i) {
            const auto [knownStatus, knownTime] = timed(known[static_cast<size_t>(i) % known.size()]);
            const auto [unknownStatus, unknownTime] = timed("nobody" + std::to_string(i) + "@example.com");
            QCOMPARE(knownStatus, 401);
            QCOMPARE(unknownStatus, 401);
            knownMs.push_back(knownTime);
            unknownMs.push_back(unknownTime);
        }
        auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
        };
        const double ratio = median(unknownMs) / median(knownMs);
        QVERIFY2(ratio > 0.5 && ratio < 2.0, qPrintable(QStringLiteral("unknown %1 ms, known %2 ms")
                                                            .arg(median(unknownMs)).arg(median(knownMs))));
    }

    // A refresh token used after its successor was used is reuse: the whole session ends.
    void refreshTokenReuseEndsTheSession() {
        ServiceClient c = client();
        Answer login = c.login(m_demo.ownerEmail, kPassword);
        const std::string first = login.json.value("refreshToken", "");
        Answer second = c.post("/auth/refresh", Json{{"refreshToken", first}});
        Answer third = c.post("/auth/refresh", Json{{"refreshToken", second.json.value("refreshToken", "")}});
        QCOMPARE(third.status, 200);
        QCOMPARE(c.post("/auth/refresh", Json{{"refreshToken", first}}).status, 401);
        QCOMPARE(c.get("/me", third.json.value("accessToken", "")).status, 401);
        QCOMPARE(c.post("/auth/refresh", Json{{"refreshToken", third.json.value("refreshToken", "")}}).status, 401);
    }

    // A new password signs the user out everywhere but where it was changed.
    void passwordChangeEndsOtherSessions() {
        ServiceClient c = client();
        const std::string here = tokenOf(m_demo.ownerEmail);
        const std::string elsewhere = tokenOf(m_demo.ownerEmail);
        Answer changed = c.post("/me/password", Json{{"currentPassword", kPassword}, {"newPassword", "fresh-pass-8642"}},
                                here);
        QCOMPARE(changed.status, 200);
        QCOMPARE(c.get("/me", here).status, 200);
        QCOMPARE(c.get("/me", elsewhere).status, 401);
    }

    // A member limited to one branch sees only that branch's rows in every list asked without a branchId:
    // every value named "branchId" anywhere in the answer is one of theirs.
    void branchLimitedListsKeepToTheBranch() {
        const std::string token = tokenOf(m_demo.receptionistEmail); // Indiranagar only
        const std::int64_t mine = m_demo.branchIds[0];
        std::function<void(const Json&, const std::string&, QStringList&)> walk =
            [&](const Json& json, const std::string& where, QStringList& found) {
                if (json.is_object()) {
                    for (const auto& [key, value] : json.items()) {
                        if (key == "branchId" && value.is_number_integer() && value.get<std::int64_t>() != mine)
                            found << QString::fromStdString(where + "/" + key);
                        walk(value, where + "/" + key, found);
                    }
                } else if (json.is_array()) {
                    for (size_t i = 0; i < json.size(); ++i)
                        walk(json[i], where + "/" + std::to_string(i), found);
                }
            };
        int lists = 0;
        for (const auto& route : m_server->routes()) {
            const std::string prefix = "/businesses/{businessId}/";
            if (route.method != "GET" || route.pattern.rfind(prefix, 0) != 0 ||
                route.pattern.find('{', prefix.size()) != std::string::npos)
                continue;
            std::string path = route.pattern;
            path.replace(0, prefix.size() - 1, b());
            Answer answer = client().get(path, token);
            if (answer.status != 200 || !answer.json.is_object())
                continue;
            ++lists;
            QStringList found;
            walk(answer.json, "", found);
            if (!found.isEmpty())
                qWarning("%s shows another branch at %s", path.c_str(), qPrintable(found.join(", ")));
            QVERIFY2(found.isEmpty(), path.c_str());
        }
        QVERIFY(lists > 3);
    }

  private:
    static QString q(const std::string& text) { return QString::fromStdString(text); }
};

QTEST_GUILESS_MAIN(TestDevServerHardening)
#include "test_devserver_hardening.moc"
