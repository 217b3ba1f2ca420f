#pragma once
// A seeded mutation fuzzer's pieces: a random mutator over bytes and over JSON trees, and the bounds of a
// run. Every run is reproducible from its seed; a test prints the seed and the input of a failure.
//
// A run is bounded by TAVIMO_FUZZ_RUNS (inputs per target; the test's own small default in CI) and
// TAVIMO_FUZZ_SECONDS (per target, default 5); TAVIMO_FUZZ_SEED picks another seed (default 2026).

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tavimo::test {

struct FuzzBounds {
    int runs = 0;
    qint64 msecs = 0;
    std::uint64_t seed = 0;

    // The environment's bounds, else `defaultRuns` inputs within `defaultSeconds`.
    static FuzzBounds fromEnvironment(int defaultRuns, int defaultSeconds = 5) {
        FuzzBounds bounds;
        bool ok = false;
        const int runs = qEnvironmentVariableIntValue("TAVIMO_FUZZ_RUNS", &ok);
        bounds.runs = ok && runs > 0 ? runs : defaultRuns;
        const int seconds = qEnvironmentVariableIntValue("TAVIMO_FUZZ_SECONDS", &ok);
        bounds.msecs = (ok && seconds > 0 ? seconds : defaultSeconds) * 1000LL;
        const qint64 seed = qEnvironmentVariable("TAVIMO_FUZZ_SEED").toLongLong(&ok);
        bounds.seed = ok ? static_cast<std::uint64_t>(seed) : 2026;
        return bounds;
    }
};

// Counts the inputs of one target against its bounds: `while (run.next()) { … }`.
class FuzzRun {
  public:
    explicit FuzzRun(const FuzzBounds& bounds) : m_bounds(bounds) { m_clock.start(); }
    bool next() {
        if (m_done >= m_bounds.runs || m_clock.elapsed() > m_bounds.msecs)
            return false;
        ++m_done;
        return true;
    }
    int done() const { return m_done; }

  private:
    FuzzBounds m_bounds;
    QElapsedTimer m_clock;
    int m_done = 0;
};

class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : m_random(seed) {}

    int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T& pick(const std::vector<T>& items) { return items[below(int(items.size()))]; }

    // Texts that break parsers: quotes, escapes, numbers at and past their limits, separators, nesting.
    const std::vector<std::string>& tokens() const {
        static const std::vector<std::string> list = {
            "\"", "\\", "{", "}", "[", "]", ":", ",", "null", "true", "false", "-", "+", ".", "e", "E",
            "0", "-0", "00", "1e999", "-1e999", "9223372036854775807", "9223372036854775808", "18446744073709551616",
            "0.001", "1,000.00", "1 000", "\\u0000", "\\ud800", "\xc3\x28", "\xff", "\r\n", "\t", "%", "_", "'",
            "' OR 1=1 --", "NaN", "Infinity", "\xe2\x82\xb9", "١٢٣", "１２",
        };
        return list;
    }

    // One to four byte-level changes: flips, inserts of tokens or random bytes, deletions, repeats, cuts.
    std::string bytes(std::string input, const std::vector<std::string>& corpus = {}) {
        const int changes = 1 + below(4);
        for (int i = 0; i < changes; ++i) {
            const size_t at = input.empty() ? 0 : size_t(below(int(input.size())));
            switch (below(8)) {
            case 0:
                if (!input.empty())
                    input[at] = char(input[at] ^ (1 << below(8)));
                break;
            case 1:
                input.insert(at, pick(tokens()));
                break;
            case 2:
                input.insert(at, 1, char(below(256)));
                break;
            case 3:
                if (!input.empty())
                    input.erase(at, size_t(1 + below(int(std::min<size_t>(16, input.size() - at)))));
                break;
            case 4: { // repeat a slice
                const size_t length = size_t(below(int(std::min<size_t>(32, input.size() - at)) + 1));
                input.insert(at, input.substr(at, length));
                break;
            }
            case 5:
                input.resize(at);
                break;
            case 6:
                if (!corpus.empty()) { // splice in a piece of another input
                    const std::string& other = pick(corpus);
                    const size_t from = other.empty() ? 0 : size_t(below(int(other.size())));
                    input.insert(at, other.substr(from, size_t(below(64))));
                }
                break;
            default:
                if (!input.empty())
                    input[at] = pick(tokens())[0];
                break;
            }
        }
        return input;
    }
    QByteArray bytes(const QByteArray& input) {
        const std::string out = bytes(input.toStdString());
        return QByteArray(out.data(), qsizetype(out.size()));
    }

    // A JSON value of any type, some of them hostile (deep, long, odd numbers).
    nlohmann::json value(int depth = 0) {
        switch (below(depth > 2 ? 9 : 12)) {
        case 0: return nullptr;
        case 1: return chance(50);
        case 2: return below(3) - 1;
        case 3: return std::int64_t(9007199254740993LL) * (chance(50) ? 1 : -1);
        case 4: return 1.5e300 * (chance(50) ? 1 : -1);
        case 5: return pick(tokens());
        case 6: return std::string(size_t(1 + below(3)) * 40000, 'x');
        case 7: return chance(50) ? "12.345" : "1,23,456.00";
        case 8: return "";
        case 9: {
            nlohmann::json deep = nlohmann::json::array();
            for (int i = 0; i < 2000; ++i)
                deep = nlohmann::json::array({deep});
            return deep;
        }
        case 10: {
            nlohmann::json list = nlohmann::json::array();
            for (int i = below(4); i > 0; --i)
                list.push_back(value(depth + 1));
            return list;
        }
        default: {
            nlohmann::json object = nlohmann::json::object();
            for (int i = below(4); i > 0; --i)
                object[pick(tokens())] = value(depth + 1);
            return object;
        }
        }
    }

    // The tree with one to three nodes replaced by values of other types, removed, or given extra keys.
    nlohmann::json tree(nlohmann::json input) {
        const int changes = 1 + below(3);
        for (int i = 0; i < changes; ++i)
            mutateNode(input, 0);
        return input;
    }

  private:
    void mutateNode(nlohmann::json& node, int depth) {
        const bool container = (node.is_object() || node.is_array()) && !node.empty();
        if (container && depth < 8 && chance(70)) {
            auto it = node.begin();
            std::advance(it, below(int(node.size())));
            if (node.is_object() && chance(15)) {
                node.erase(it.key());
                return;
            }
            mutateNode(*it, depth + 1);
            return;
        }
        if (node.is_object() && chance(30)) {
            node[pick(tokens())] = value();
            return;
        }
        node = value();
    }

    std::mt19937_64 m_random;
};

// Bytes as printable text for a failure message: control and high bytes as \xNN, at most `limit` long.
inline QString printable(const std::string& bytes, size_t limit = 300) {
    QString out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 32 && c < 127)
            out += QChar(c);
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
    }
    if (bytes.size() > limit)
        out += QStringLiteral("… (%1 bytes)").arg(bytes.size());
    return out;
}

} // namespace tavimo::test
