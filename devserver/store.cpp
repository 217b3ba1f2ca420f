#include "store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tavimo::devserver {

namespace {
// As many as the HTTP layer has threads for reads (HttpServer::Limits::readWorkers), so none waits for one.
constexpr int kReaders = 8;
// Every so many pages added to the log they are copied back (SQLite's own default); once it holds that
// many the log is started again from its beginning; beyond the last a commit copies it itself, as the
// checkpointer has fallen that far behind.
constexpr int kCheckpointPages = 1000;
constexpr int kRestartPages = 4000;
constexpr int kInlineCheckpointPages = 10000;

// SQLite counts every allocation under one process-wide lock unless told not to; with a dozen threads
// running queries that lock is where they queue. Before the first connection only.
void configureSqliteOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}
} // namespace

namespace {
sqlite3_stmt* prepareOne(sqlite3* db, std::string_view sql, unsigned flags) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
    }
    return statement;
}
} // namespace

StatementCache::~StatementCache() {
    for (sqlite3_stmt* statement : m_recent)
        sqlite3_finalize(statement);
}

sqlite3_stmt* StatementCache::take(std::string_view sql, bool& kept) {
    if (auto found = m_byText.find(sql); found != m_byText.end()) {
        sqlite3_stmt* statement = *found->second;
        m_recent.erase(found->second);
        m_byText.erase(found);
        kept = true;
        return statement;
    }
    sqlite3_stmt* statement = prepareOne(m_db, sql, SQLITE_PREPARE_PERSISTENT);
    // Only a statement whose own text is the one asked for can be found again by it (a text with a second
    // statement or trailing spaces after the first is not kept; it is prepared each time).
    const char* own = statement ? sqlite3_sql(statement) : nullptr;
    kept = own && std::string_view(own) == sql;
    return statement;
}

void StatementCache::give(sqlite3_stmt* statement) {
    // A statement that failed reports that failure again from reset; it is reusable all the same.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    m_recent.push_front(statement);
    m_byText.emplace(std::string_view(sqlite3_sql(statement)), m_recent.begin());
    if (m_recent.size() <= kMaxIdle)
        return;
    sqlite3_stmt* oldest = m_recent.back();
    auto [first, last] = m_byText.equal_range(std::string_view(sqlite3_sql(oldest)));
    for (auto it = first; it != last; ++it) {
        if (*it->second == oldest) {
            m_byText.erase(it);
            break;
        }
    }
    m_recent.pop_back();
    sqlite3_finalize(oldest);
}

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    m_stmt = prepareOne(db, sql, 0);
}

Statement::Statement(sqlite3* db, StatementCache* cache, std::string_view sql) : m_db(db) {
    if (!cache) {
        m_stmt = prepareOne(db, sql, 0);
        return;
    }
    bool kept = false;
    m_stmt = cache->take(sql, kept);
    if (kept)
        m_cache = cache;
}

Statement::~Statement() {
    if (!m_stmt)
        return;
    if (m_cache)
        m_cache->give(m_stmt);
    else
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_cache(other.m_cache), m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string("SQL bind failed: ") + sqlite3_errmsg(m_db));
}

void Statement::bindOne(int index, std::nullptr_t) {
    check(sqlite3_bind_null(m_stmt, index));
}

void Statement::bindInteger(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void Statement::bindOne(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value));
}

void Statement::bindOne(int index, std::string_view value) {
    check(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

bool Statement::step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    if (rc == SQLITE_READONLY)
        throw ReadOnlyWrite(std::string("SQL write on a read-only connection: ") + sqlite3_errmsg(m_db));
    throw std::runtime_error(std::string("SQL step failed: ") + sqlite3_errmsg(m_db));
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::optional<std::int64_t> Statement::optInteger(int column) const {
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

std::optional<double> Statement::optReal(int column) const {
    if (isNull(column))
        return std::nullopt;
    return real(column);
}

std::string Statement::text(int column) const { return std::string(textView(column)); }

std::optional<std::string> Statement::optText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::string_view Statement::textView(int column) const {
    const unsigned char* data = sqlite3_column_text(m_stmt, column);
    if (!data)
        return {};
    return std::string_view(reinterpret_cast<const char*>(data),
                            static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::optional<std::string_view> Statement::optTextView(int column) const {
    if (isNull(column))
        return std::nullopt;
    return textView(column);
}

void Db::script(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("SQL script failed: " + message);
    }
}

std::int64_t Db::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Db::changes() const {
    return sqlite3_changes(m_db);
}

struct Store::Checkpointer {
    sqlite3* db = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    bool due = false;
    bool stopping = false;
    std::thread thread;
    // The write connection's, under its lock: the log's pages when a copy was last asked for.
    int askedAt = 0;
    // Set when a copy left only the few pages of the commits made while it ran.
    std::atomic<bool> nearlyDone{false};

    void run() {
        std::unique_lock<std::mutex> held(mutex);
        while (true) {
            wake.wait(held, [this] { return due || stopping; });
            if (stopping)
                return;
            due = false;
            held.unlock();
            copy();
            held.lock();
            if (nearlyDone)
                due = false; // the next commit copies what was asked for meanwhile
        }
    }

    // Passive: copies what no reader still needs, never waits for or holds up a reader or writer. Once the
    // log is long enough to start again, copies again what came in meanwhile until that is little.
    void copy() {
        int before = -1;
        while (true) {
            int pages = 0;
            if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &pages, nullptr) != SQLITE_OK ||
                pages < kRestartPages)
                return;
            if (before >= 0 && pages - before < kCheckpointPages / 2) {
                nearlyDone = true;
                return;
            }
            before = pages;
        }
    }
};

int Store::logGrew(void* store, sqlite3* db, const char* name, int pages) {
    Checkpointer& checkpointer = *static_cast<Store*>(store)->m_checkpointer;
    // The log starts again from its beginning only when a write finds it all copied, which the commits
    // made while the checkpointer copied prevent: the commit after it copies their few pages itself, with
    // the file synced (a few milliseconds), and so does one that finds the log far too long. Busy: the
    // checkpointer is still at it; the next commit tries again (and asks it for nothing more meanwhile).
    if (pages >= kInlineCheckpointPages || checkpointer.nearlyDone.load()) {
        if (sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_BUSY)
            checkpointer.nearlyDone = false;
        return SQLITE_OK;
    }
    if (pages < checkpointer.askedAt) // started again
        checkpointer.askedAt = 0;
    if (pages >= checkpointer.askedAt + kCheckpointPages) {
        checkpointer.askedAt = pages;
        std::lock_guard<std::mutex> guard(checkpointer.mutex);
        checkpointer.due = true;
        checkpointer.wake.notify_one();
    }
    return SQLITE_OK;
}

Store::Store(const std::string& path) : m_path(path) {
    configureSqliteOnce();
    if (path != ":memory:") {
        // Create the file ourselves so it is never readable by others, whatever the umask.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("Cannot open the database file " + path);
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error("Cannot open the database " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    m_cache = std::make_unique<StatementCache>(m_db);
    sqlite3_rollback_hook(
        m_db, [](void* count) { ++*static_cast<std::atomic<std::uint64_t>*>(count); }, &m_rollbacks);
    Db(m_db).script("PRAGMA foreign_keys = ON;");
    if (path == ":memory:")
        return;
    // WAL: readers see the last commit while a write runs. NORMAL syncs at checkpoints only: a commit
    // survives the process being killed (it is in the log), only a power cut may lose the last ones.
    Db(m_db).script("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    for (int i = 0; i < kReaders; ++i) {
        auto reader = std::make_unique<Reader>();
        if (sqlite3_open_v2(path.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(reader->db);
            break; // fewer readers; read() falls back on the write connection
        }
        sqlite3_busy_timeout(reader->db, 5000);
        reader->cache = std::make_unique<StatementCache>(reader->db);
        m_readers.push_back(std::move(reader));
    }
    auto checkpointer = std::make_unique<Checkpointer>();
    if (sqlite3_open_v2(path.c_str(), &checkpointer->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(checkpointer->db);
        return; // SQLite's own checkpoints, inside the commits
    }
    // Reads the file's header so the connection knows its log (until then a checkpoint finds no log).
    sqlite3_exec(checkpointer->db, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
    m_checkpointer = std::move(checkpointer);
    m_checkpointer->thread = std::thread([this] { m_checkpointer->run(); });
    // In place of SQLite's own checkpoint after the commit that fills the log.
    sqlite3_wal_hook(m_db, &Store::logGrew, this);
}

Store::~Store() {
    if (m_checkpointer) {
        sqlite3_wal_hook(m_db, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> guard(m_checkpointer->mutex);
            m_checkpointer->stopping = true;
        }
        m_checkpointer->wake.notify_one();
        m_checkpointer->thread.join();
        sqlite3_close(m_checkpointer->db);
    }
    for (auto& reader : m_readers) {
        reader->cache.reset();
        sqlite3_close(reader->db);
    }
    m_cache.reset();
    if (m_db)
        sqlite3_close(m_db);
}

Store::Lock Store::read() {
    if (m_readers.empty())
        return lock();
    // A free reader if there is one, else wait for the next in turn.
    const size_t start = m_nextReader++;
    for (size_t i = 0; i < m_readers.size(); ++i) {
        Reader& reader = *m_readers[(start + i) % m_readers.size()];
        std::unique_lock<std::mutex> held(reader.mutex, std::try_to_lock);
        if (held.owns_lock())
            return Lock(std::move(held), reader.db, *reader.cache);
    }
    Reader& reader = *m_readers[start % m_readers.size()];
    return Lock(std::unique_lock<std::mutex>(reader.mutex), reader.db, *reader.cache);
}

Transaction::Transaction(Db& db) : Transaction(db, false) {}

Transaction::Transaction(Db& db, bool deferred) : m_db(db) {
    m_db.run(deferred ? "BEGIN" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_db.run("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    m_db.run("COMMIT");
    m_done = true;
}

} // namespace tavimo::devserver
