#pragma once
// The service's SQLite database. A `Store::Lock` is the only way to reach a connection, and every value
// reaches SQL as a bound parameter (statements are fixed texts). Writes go through one connection under one
// mutex, so they stay serial; a file database runs in WAL mode with a few read-only connections beside it,
// so reads (read()) run while a write is under way. An in-memory database has the one connection only.

#include <cstdint>
#include "gcc_workarounds.h"
#include <mutex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <atomic>
#include <condition_variable>
#include <list>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavimo::devserver {

// A write tried on a read-only connection (see Store::read()).
struct ReadOnlyWrite : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One connection's prepared statements, kept between calls so a fixed text is parsed and planned once. Only
// statements nobody is stepping are kept: a query run inside another's loop on the same text gets a second
// statement of its own. The least recently used go beyond a bound (texts built with a varying number of
// parameters would otherwise pile up). Used under the connection's lock only.
class StatementCache {
  public:
    explicit StatementCache(sqlite3* db) : m_db(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // A kept statement for this text, or a new one; `kept` says whether give() may keep it afterwards.
    sqlite3_stmt* take(std::string_view sql, bool& kept);
    // Back from its user: reset, its values unbound, kept for the next take() of its text.
    void give(sqlite3_stmt* statement);
    size_t idle() const { return m_recent.size(); }

    static constexpr size_t kMaxIdle = 400;

  private:
    using Recent = std::list<sqlite3_stmt*>; // most recently given back first
    sqlite3* m_db;
    Recent m_recent;
    // By the statement's own text (sqlite3_sql), which lives as long as the statement.
    std::unordered_multimap<std::string_view, Recent::iterator> m_byText;
};

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    // From the connection's cache (given back to it when done), or prepared afresh when `cache` is null.
    Statement(sqlite3* db, StatementCache* cache, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    // Binds the values in order, from parameter 1.
    template <typename... Args> Statement& bind(const Args&... args) {
        int index = 1;
        (bindOne(index++, args), ...);
        return *this;
    }

    // Moves to the next row; false at the end.
    bool step();
    // Runs to the end (a write).
    void run();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optInteger(int column) const;
    double real(int column) const;
    std::optional<double> optReal(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optText(int column) const;
    // The text in place, without a copy: valid only until the next step() (for rows written out at once).
    std::string_view textView(int column) const;
    std::optional<std::string_view> optTextView(int column) const;
    bool flag(int column) const { return integer(column) != 0; }

  private:
    void bindOne(int index, std::nullptr_t);
    void bindInteger(int index, std::int64_t value);
    // Reached with the value of an engaged std::optional, GCC 12 takes it for uninitialised (GCC bug 80635).
    TAVIMO_GCC_IGNORE_BEGIN("-Wmaybe-uninitialized")
    template <typename T>
    requires std::is_integral_v<T>
    void bindOne(int index, T value) { bindInteger(index, static_cast<std::int64_t>(value)); }
    TAVIMO_GCC_IGNORE_END
    void bindOne(int index, double value);
    void bindOne(int index, std::string_view value);
    void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
    void bindOne(int index, const char* value) { bindOne(index, std::string_view(value)); }
    template <typename T> void bindOne(int index, const std::optional<T>& value) {
        if (value)
            bindOne(index, *value);
        else
            bindOne(index, nullptr);
    }
    void check(int rc) const;

    sqlite3* m_db;
    StatementCache* m_cache = nullptr; // set when m_stmt goes back to it
    sqlite3_stmt* m_stmt = nullptr;
};

// The connection while a lock is held.
class Db {
  public:
    explicit Db(sqlite3* db, StatementCache* cache = nullptr) : m_db(db), m_cache(cache) {}

    Statement prepare(std::string_view sql) { return Statement(m_db, m_cache, sql); }
    template <typename... Args> Statement query(std::string_view sql, const Args&... args) {
        Statement statement(m_db, m_cache, sql);
        statement.bind(args...);
        return statement;
    }
    // Runs a write; returns the number of rows it changed.
    template <typename... Args> int run(std::string_view sql, const Args&... args) {
        Statement statement(m_db, m_cache, sql);
        statement.bind(args...);
        statement.run();
        return changes();
    }
    // The first column of the first row, or none.
    template <typename... Args>
    std::optional<std::int64_t> integer(std::string_view sql, const Args&... args) {
        Statement statement = query(sql, args...);
        if (!statement.step() || statement.isNull(0))
            return std::nullopt;
        return statement.integer(0);
    }
    // Fixed schema text only (several statements, no parameters).
    void script(std::string_view sql);

    std::int64_t lastInsertId() const;
    int changes() const;

  private:
    sqlite3* m_db;
    StatementCache* m_cache;
};

class Store {
  public:
    // ":memory:" or a file path; a new file is created readable by its owner only.
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    class Lock {
      public:
        Db& db() { return m_db; }
        Db* operator->() { return &m_db; }

      private:
        friend class Store;
        Lock(std::mutex& mutex, sqlite3* db, StatementCache& cache) : m_lock(mutex), m_db(db, &cache) {}
        Lock(std::unique_lock<std::mutex> held, sqlite3* db, StatementCache& cache)
            : m_lock(std::move(held)), m_db(db, &cache) {}
        std::unique_lock<std::mutex> m_lock;
        Db m_db;
    };
    Lock lock() { return Lock(m_mutex, m_db, *m_cache); }
    // A connection for reading only (a write on it throws ReadOnlyWrite); the write connection when there
    // are no others (an in-memory database).
    Lock read();

    const std::string& path() const { return m_path; }
    // How many transactions the write connection has rolled back: what was kept from rows seen inside one
    // may be gone, and a counter such as a queue version may come back with other rows behind it.
    std::uint64_t rollbacks() const { return m_rollbacks.load(); }

  private:
    struct Reader {
        sqlite3* db = nullptr;
        std::unique_ptr<StatementCache> cache; // finalised before db is closed
        std::mutex mutex;
    };
    std::string m_path;
    sqlite3* m_db = nullptr;
    std::unique_ptr<StatementCache> m_cache;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Reader>> m_readers;
    std::atomic<size_t> m_nextReader{0};
    std::atomic<std::uint64_t> m_rollbacks{0};

    // Copying the log back into the database (a checkpoint) writes and syncs the file: tens of
    // milliseconds that SQLite would spend inside the commit that filled the log, with every other write
    // waiting behind it. A thread of its own does it on its own connection instead, while writes go on.
    struct Checkpointer;
    std::unique_ptr<Checkpointer> m_checkpointer;
    static int logGrew(void* store, sqlite3* db, const char* name, int pages);
};

// BEGIN … COMMIT; rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(Db& db);
    // `deferred`: BEGIN (a read snapshot) rather than BEGIN IMMEDIATE (the write lock at once).
    Transaction(Db& db, bool deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Db& m_db;
    bool m_done = false;
};

} // namespace tavimo::devserver
