/*
 * Stands between a client and a service on loopback and spoils chosen exchanges, so a test can see
 * how the client copes with lost, late or false answers. One thread accepts connections and gives
 * each its own worker, which reads a request, lets decide() pick a fault, forwards the request
 * unless the fault forbids it, and then sends, delays, replaces or drops the answer. Rules,
 * counters and the list of workers are shared under one mutex; network traffic and delays run
 * without it. Shutting down sets the stop flag, wakes what is waiting and joins every thread.
 */
#include "fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tavimo::test {

namespace {

// Reads until `done` says the bytes are complete, the peer closes, or nothing comes for `idleMs`.
template <typename Done> std::string readUntil(int fd, Done done, int idleMs, const std::atomic<bool>& stop) {
    // May return incomplete data after a timeout, an error or a stop, so the caller has to check
    // what it got.
    std::string data;
    char buffer[16384];
    int idle = 0;
    while (!stop && !done(data)) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready == 0) {
            // Silence is counted in polls of 50 ms: a limit of 10000 ends the wait after 200 empty
            // polls in a row, and arriving bytes start the count again. The short poll also lets
            // the stop flag end the loop quickly.
            idle += 50;
            if (idle >= idleMs)
                break;
            continue;
        }
        if (ready < 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        idle = 0;
        data.append(buffer, size_t(n));
    }
    return data;
}

std::string lower(std::string text) {
    // The unsigned char matters, because tolower is undefined for the negative values a plain char
    // can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A request is complete once its head and Content-Length bytes of body are in.
bool requestComplete(const std::string& data) {
    const size_t end = data.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    const std::string head = lower(data.substr(0, end));
    size_t length = 0;
    // The 17 skips the line break and the header name with its colon; strtoull passes over blanks
    // after it. Without the header the length stays 0. With the head ending at 60 and a length of
    // 5, the request is complete at 60 + 4 + 5 = 69 bytes.
    if (size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
        length = size_t(std::strtoull(head.c_str() + at + 17, nullptr, 10));
    return data.size() >= end + 4 + length;
}

void sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that
        // has gone away into an error result; otherwise SIGPIPE could end the whole test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

// The request with "Connection: close", so the service ends its answer by closing.
std::string closing(const std::string& request) {
    // The request must contain the blank line after its head; serve() has checked that with
    // requestComplete.
    const size_t end = request.find("\r\n\r\n");
    std::string head = request.substr(0, end);
    std::string out;
    size_t start = 0;
    while (start <= head.size()) {
        size_t next = head.find("\r\n", start);
        if (next == std::string::npos)
            next = head.size();
        const std::string line = head.substr(start, next - start);
        // The client's own connection headers are left out, so that they cannot contradict the one
        // added at the end.
        if (lower(line).rfind("connection:", 0) != 0 && lower(line).rfind("keep-alive:", 0) != 0)
            out += line + "\r\n";
        start = next + 2;
    }
    return out + "Connection: close\r\n\r\n" + request.substr(end + 4);
}

std::string gatewayAnswer(int status) {
    const std::string text = status == 502 ? "Bad Gateway" : "Service Unavailable";
    const std::string body = "<html><body><h1>" + std::to_string(status) + " " + text + "</h1></body></html>";
    return "HTTP/1.1 " + std::to_string(status) + " " + text + "\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The answer with its body replaced and Content-Length set to the new body's size.
std::string withBody(const std::string& answer, const std::string& body) {
    const size_t end = answer.find("\r\n\r\n");
    const std::string head = answer.substr(0, end);
    std::string out;
    size_t start = 0;
    while (start < head.size()) {
        size_t next = head.find("\r\n", start);
        if (next == std::string::npos)
            next = head.size();
        const std::string line = head.substr(start, next - start);
        // The old length is dropped because it counts the old body; a client trusting it would cut
        // the new one short or wait for more.
        if (lower(line).rfind("content-length:", 0) != 0)
            out += line + "\r\n";
        start = next + 2;
    }
    return out + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// The names are also the keys of the injected() counts and the words of summary(), so two faults
// with one name would be counted together.
const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::Pass: return "pass";
    case Fault::DropBeforeCommit: return "drop before commit";
    case Fault::DropAfterCommit: return "drop after commit";
    case Fault::LateRequest: return "late request";
    case Fault::LateAnswer: return "late answer";
    case Fault::BadGateway: return "502";
    case Fault::Unavailable: return "503";
    case Fault::BadGatewayAfterCommit: return "502 after commit";
    case Fault::Hold: return "held";
    }
    return "?";
}

FaultProxy::FaultProxy(int upstreamPort) : m_upstream(upstreamPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which is read back below for baseUrl(). The socket
    // is listening before the constructor returns, so a client may connect at once.
    address.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 64) != 0)
        throw std::runtime_error("The fault proxy could not listen on loopback.");
    socklen_t size = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultProxy::~FaultProxy() {
    // The flag has to be set before release(): a held worker that wakes, or is only about to wait,
    // then finds it and leaves.
    m_stop = true;
    release();
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    // Once the acceptor has ended, no new worker can be added, so the list taken below is
    // complete.
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is moved out and joined without the lock, since a worker may still need the
        // mutex to finish.
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

QString FaultProxy::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_port);
}

void FaultProxy::addRule(Rule rule) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void FaultProxy::setRandom(std::uint64_t seed, int percent, std::vector<Fault> faults, std::string method,
                           std::string pathPart) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The same seed repeats the same draws, provided the requests reach decide() in the same
    // order. An empty method or path part matches every request.
    m_random.seed(seed);
    m_percent = percent;
    m_randomFaults = std::move(faults);
    m_randomMethod = std::move(method);
    m_randomPath = std::move(pathPart);
}

void FaultProxy::setRewrite(Rewrite rewrite) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rewrite = std::move(rewrite);
}

// Ends the rules and the random faults; the rewrite and the counts so far stay.
void FaultProxy::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
    m_percent = 0;
    m_randomFaults.clear();
}

bool FaultProxy::waitHeld(int count, int msecs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts the requests held at this moment. Each has already been to the service and back, so a
    // true result means its effect there can be checked; false means the time ran out.
    return m_changed.wait_for(lock, std::chrono::milliseconds(msecs), [&] { return m_held >= count; });
}

void FaultProxy::release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A counter and not a flag: those waiting see it differ from the value they noted, while a
    // request held later notes the new value and waits for the next release.
    ++m_releases;
    m_changed.notify_all();
}

std::map<std::string, int> FaultProxy::injected() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

std::string FaultProxy::summary() const {
    std::string out;
    // The map is sorted by name, so one 502 and three passes read "502 1, pass 3".
    for (const auto& [name, count] : injected())
        out += (out.empty() ? "" : ", ") + name + " " + std::to_string(count);
    return out;
}

Fault FaultProxy::decide(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Fault fault = Fault::Pass;
    bool ruled = false;
    for (Rule& rule : m_rules) {
        // The first matching rule with uses left wins. A positive count runs down to 0 and the
        // rule is then skipped; a negative one never runs down.
        if (rule.times == 0 || (!rule.method.empty() && rule.method != method) ||
            path.find(rule.pathPart) == std::string::npos)
            continue;
        if (rule.times > 0)
            --rule.times;
        fault = rule.fault;
        // Noted apart from the fault, so that a rule with Fault::Pass also shields its requests
        // from the random faults.
        ruled = true;
        break;
    }
    if (!ruled && m_percent > 0 && !m_randomFaults.empty() && (m_randomMethod.empty() || m_randomMethod == method) &&
        path.find(m_randomPath) != std::string::npos) {
        // The draw lies between 0 and 99, so 30 percent means the values 0 to 29. A second draw
        // then picks the fault.
        if (int(m_random() % 100) < m_percent)
            fault = m_randomFaults[m_random() % m_randomFaults.size()];
    }
    ++m_counts[faultName(fault)];
    return fault;
}

bool FaultProxy::sleepFor(int msecs) {
    // Sleeps in steps of 20 ms so that shutdown is not held up; 50 ms therefore becomes three
    // steps, 60 ms. False tells the caller to give up because the proxy is stopping.
    for (int waited = 0; waited < msecs && !m_stop; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !m_stop;
}

void FaultProxy::acceptLoop() {
    while (!m_stop) {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            if (m_stop)
                return;
            continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_workers.emplace_back([this, client] {
            serve(client);
            ::close(client);
        });
    }
}

// The worker closes the client socket when this returns, so a return without sending is what the
// client sees as a dropped connection.
void FaultProxy::serve(int client) {
    // One request per connection: every answer says "Connection: close", so the client opens the next.
    const std::string request = readUntil(client, requestComplete, 10000, m_stop);
    if (!requestComplete(request))
        return;
    ++m_inFlight;
    // Lowers the count on every way out, including the early returns below.
    struct Done {
        std::atomic<int>& count;
        ~Done() { --count; }
    } done{m_inFlight};
    const size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const size_t space = line.find(' ');
    const std::string method = line.substr(0, space);
    // From "GET /a?b=1 HTTP/1.1" this takes what lies between the first and last blank, "/a?b=1",
    // and the next line cuts it to "/a". Rules and rewrites thus never see the query.
    std::string path = line.substr(space + 1, line.rfind(' ') - space - 1);
    path = path.substr(0, path.find('?'));

    const Fault fault = decide(method, path);
    if (fault == Fault::DropBeforeCommit)
        return;
    if (fault == Fault::BadGateway || fault == Fault::Unavailable) {
        sendAll(client, gatewayAnswer(fault == Fault::BadGateway ? 502 : 503));
        return;
    }
    // Only the way to the service is delayed; afterwards the request is forwarded and its answer
    // sent as usual.
    if (fault == Fault::LateRequest && !sleepFor(m_delayMs))
        return;

    // To the service; a service that is down (restarting) closes the client's connection at once.
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(m_upstream.load()));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(upstream);
        return;
    }
    sendAll(upstream, closing(request));
    // The condition is never true, so reading ends when the service closes, which is why closing()
    // asked for that, or after 30 seconds of silence.
    std::string answer = readUntil(upstream, [](const std::string&) { return false; }, 30000, m_stop);
    ::close(upstream);
    Rewrite rewrite;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Works on a copy so that the callback runs without the lock and may itself call the
        // proxy.
        rewrite = m_rewrite;
    }
    if (const size_t end = answer.find("\r\n\r\n"); rewrite && end != std::string::npos) {
        const std::string body = answer.substr(end + 4);
        // An answer the callback leaves unchanged goes on byte for byte, with its own headers.
        if (std::string changed = rewrite(method, path, body); changed != body)
            answer = withBody(answer, changed);
    }

    switch (fault) {
    // The service has already dealt with the request here; only the client does not learn of it.
    case Fault::DropAfterCommit:
        return;
    case Fault::BadGatewayAfterCommit:
        sendAll(client, gatewayAnswer(502));
        return;
    case Fault::LateAnswer:
        if (sleepFor(m_delayMs))
            sendAll(client, answer);
        return;
    case Fault::Hold: {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int releases = m_releases;
        ++m_held;
        m_changed.notify_all();
        // Waiting gives up the mutex, so other requests go on meanwhile. After the release the
        // connection is closed and the answer is discarded.
        m_changed.wait(lock, [&] { return m_releases != releases || m_stop; });
        --m_held;
        return;
    }
    default:
        sendAll(client, answer);
        return;
    }
}

} // namespace tavimo::test
