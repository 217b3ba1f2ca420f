#pragma once
// The service's SQLite database. A `Store::Lock` is the only way to reach a connection, and every value
// reaches SQL as a bound parameter (statements are fixed texts). Writes go through one connection under one
// mutex, so they stay serial; a file database runs in WAL mode with a few read-only connections beside it,
// so reads (read()) run while a write is under way. An in-memory database has the one connection only.

#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <atomic>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavimo::devserver {

// A write tried on a read-only connection (see Store::read()).
struct ReadOnlyWrite : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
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
    bool flag(int column) const { return integer(column) != 0; }

  private:
    void bindOne(int index, std::nullptr_t);
    void bindInteger(int index, std::int64_t value);
    template <typename T>
    requires std::is_integral_v<T>
    void bindOne(int index, T value) { bindInteger(index, static_cast<std::int64_t>(value)); }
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
    sqlite3_stmt* m_stmt = nullptr;
};

// The connection while a lock is held.
class Db {
  public:
    explicit Db(sqlite3* db) : m_db(db) {}

    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    template <typename... Args> Statement query(std::string_view sql, const Args&... args) {
        Statement statement(m_db, sql);
        statement.bind(args...);
        return statement;
    }
    // Runs a write; returns the number of rows it changed.
    template <typename... Args> int run(std::string_view sql, const Args&... args) {
        Statement statement(m_db, sql);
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
        Lock(std::mutex& mutex, sqlite3* db) : m_lock(mutex), m_db(db) {}
        Lock(std::unique_lock<std::mutex> held, sqlite3* db) : m_lock(std::move(held)), m_db(db) {}
        std::unique_lock<std::mutex> m_lock;
        Db m_db;
    };
    Lock lock() { return Lock(m_mutex, m_db); }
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
        std::mutex mutex;
    };
    std::string m_path;
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Reader>> m_readers;
    std::atomic<size_t> m_nextReader{0};
    std::atomic<std::uint64_t> m_rollbacks{0};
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
