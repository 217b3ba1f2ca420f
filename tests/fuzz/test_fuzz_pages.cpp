// Wrong types in every field a page reads: each destination of the side bar and each settings tab is
// loaded from the in-process demo service through a proxy that rewrites the JSON of its replies. A clean
// load first lists every field of every reply the page asked for (lists' items folded into one "*"); each
// mutated load then gives one of those fields, in a seeded order so that a long run reaches them all, plus
// a few at random, a value of another type or a hostile one (missing, null, huge, negative or fractional,
// NaN-like, unreadable amounts, overlong, empty or wrong lists). The first row of each list is clicked so
// detail panels load too. Every load must settle (no endless loading, no call made again and again) on its
// page or on a failure page whose words are for the user, never crash; a crash or a hang prints the case.
//
// Longer: TAVIMO_FUZZ_RUNS=200 TAVIMO_FUZZ_SECONDS=30 ./test_fuzz_pages [page name]
// (runs and seconds per page; TAVIMO_FUZZ_SEED another order and other values; TAVIMO_FUZZ_VERBOSE=1 logs
// every load's changes and outcome).

#include "manager/app_state.h"
#include "manager/front_desk/walk_in/walk_in_dialog.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_screen.h"
#include "manager/reports/report_list.h"
#include "manager/reports/reports_screen.h"
#include "manager/shell/shell_destinations.h"
#include "manager/widgets/loader.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/fault_proxy.h"
#include "support/mutator.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/assets.h"
#include "widgets/empty_state.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QLayout>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

using namespace tavimo;
using namespace tavimo::test;
using nlohmann::json;

namespace {

// ---- what a crash or a hang prints: the case under way ------------------------------------------------

char g_case[4096] = "";
struct sigaction g_previous[32];

void remember(const QString& text) {
    const QByteArray bytes = text.toUtf8().left(int(sizeof g_case) - 2);
    std::memcpy(g_case, bytes.constData(), size_t(bytes.size()));
    g_case[bytes.size()] = '\0';
}

void printCase() {
    static const char head[] = "\n*** test_fuzz_pages: the case under way: ";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, g_case, std::strlen(g_case));
    (void)!::write(2, "\n", 1);
}

void onFatal(int signal) {
    printCase();
    ::sigaction(signal, &g_previous[signal], nullptr);
    ::raise(signal);
}

void catchFatalSignals() {
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) {
        struct sigaction action {};
        action.sa_handler = onFatal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &g_previous[signal]);
    }
}

// Aborts with the case when the UI thread has not run its event loop for `limitSecs` (an endless loop).
class Watchdog {
  public:
    explicit Watchdog(int limitSecs) {
        QObject::connect(&m_beat, &QTimer::timeout, [this] { ++m_beats; });
        m_beat.start(100);
        m_thread = std::thread([this, limitSecs] {
            int last = -1, still = 0;
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                const int beats = m_beats;
                still = beats == last ? still + 250 : 0;
                last = beats;
                if (still > limitSecs * 1000) {
                    static const char text[] = "\n*** test_fuzz_pages: the UI thread is stuck (no event loop)";
                    (void)!::write(2, text, sizeof text - 1);
                    printCase();
                    std::abort();
                }
            }
        });
    }
    ~Watchdog() {
        m_stop = true;
        m_thread.join();
    }

  private:
    QTimer m_beat;
    std::atomic<int> m_beats{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The offscreen platform's note on every new window says nothing about the page.
QtMessageHandler g_messages = nullptr;
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QLatin1String("propagateSizeHints")))
        g_messages(type, context, text);
}

// ---- fields and their changes -------------------------------------------------------------------------

using Field = std::vector<std::string>; // keys from the reply's root; "*" for the items of a list

QString fieldText(const Field& field) {
    QString out;
    for (const std::string& key : field)
        out += (out.isEmpty() ? "" : ".") + QString::fromStdString(key);
    return out.isEmpty() ? QStringLiteral("(the whole reply)") : out;
}

// Every field of a reply; the items of a list fold into "*" (the first items stand for the rest).
void collectFields(const json& node, Field& at, std::set<Field>& out) {
    out.insert(at);
    if (at.size() > 12)
        return;
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            at.push_back(it.key());
            collectFields(it.value(), at, out);
            at.pop_back();
        }
    } else if (node.is_array()) {
        at.push_back("*");
        int walked = 0;
        for (const json& item : node)
            if (++walked <= 40)
                collectFields(item, at, out);
        at.pop_back();
    }
}

// The hostile values a field is given; `Missing` takes the field out of its record.
enum Kind { Missing = 0, KindCount = 34 };

// `many`: the value goes into every item of a list, so an overlong text stays short enough that thousands
// of them still make a reply the client can take within its time limit.
json hostile(int kind, const json& original, bool many = false) {
    const size_t longText = many ? 600 : 20000;
    switch (kind) {
    case 1: return nullptr;
    case 2: return true;
    case 3: return false;
    case 4: return 0;
    case 5: return -1;
    case 6: return 0.5;
    case 7: return -7.25;
    case 8: return std::int64_t(9007199254740993LL);
    case 9: return 1e300;
    case 10: return -1e300;
    case 11: return std::numeric_limits<std::int64_t>::max();
    case 12: return std::numeric_limits<std::uint64_t>::max();
    case 13: return "NaN";
    case 14: return "Infinity";
    case 15: return "-1e999";
    case 16: return "";
    case 17: return "abc";
    case 18: return "12.345";
    case 19: return "1,23,456.00";
    case 20: return "\xe2\x82\xb9 1,000";
    case 21: return std::string(longText, 'x');
    case 22: return std::string(400, '9');
    case 23: return json::object();
    case 24: return json{{"id", "x"}, {"name", 7}};
    case 25: return json::array();
    case 26: return json::array({1, "x", nullptr, json::object(), json::array()});
    case 27: return "2026-02-30T25:61:00Z";
    case 28: return -2147483649LL;
    case 29: return json::array({original}); // the value inside a list
    case 32: return std::numeric_limits<int>::max(); // fits an int, and two of them overflow a sum
    case 33: return std::numeric_limits<int>::min();
    case 30: // a number as its text, a text as a number
        if (original.is_number())
            return original.dump();
        if (original.is_string()) {
            const std::string text = original.get<std::string>();
            return text.empty() ? json(0) : json(text.size() * 1000003.5);
        }
        return original.dump();
    default: // the value's own type, at its edge
        if (original.is_string())
            return original.get<std::string>() + std::string(longText / 4, '\xd8') + "\xc3\x28";
        if (original.is_number())
            return -original.get<double>() - 0.001;
        if (original.is_array())
            return json::array({json::array(), "", 0});
        return 1.7976931348623157e308;
    }
}

QString kindText(int kind, bool many) {
    if (kind == Missing)
        return QStringLiteral("missing");
    const json value = hostile(kind, json("text"), many);
    const std::string dumped = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return QString::fromStdString(dumped.size() > 40 ? dumped.substr(0, 40) + "…(" + std::to_string(dumped.size()) + ")"
                                                     : dumped);
}

struct Change {
    std::string path; // the reply's path without its query
    Field field;
    int kind = 1;
    bool everyItem = false; // in every item of the lists on the way, else in one
    std::uint64_t item = 0; // which one

    QString text() const {
        return QStringLiteral("%1 %2 := %3%4")
            .arg(QString::fromStdString(path), fieldText(field), kindText(kind, everyItem),
                 everyItem ? QStringLiteral(" (every item)") : QStringLiteral(" (item %1)").arg(item % 97));
    }
};

void apply(json& node, const Change& change, size_t depth) {
    if (depth == change.field.size()) {
        node = hostile(change.kind == Missing ? 1 : change.kind, node, change.everyItem);
        return;
    }
    const std::string& key = change.field[depth];
    if (key == "*") {
        if (!node.is_array() || node.empty())
            return;
        if (change.everyItem) {
            for (json& item : node)
                apply(item, change, depth + 1);
        } else {
            apply(node[size_t(change.item % node.size())], change, depth + 1);
        }
        return;
    }
    if (!node.is_object() || !node.contains(key))
        return;
    if (change.kind == Missing && depth + 1 == change.field.size())
        node.erase(key);
    else
        apply(node[key], change, depth + 1);
}

// Words meant for a developer, not for the person at the desk: a C++ message that leaked into the view.
bool developerWords(const QString& text) {
    static const QStringList marks = {"std::", "::", "_M_", "basic_string", "what()", "vector", "stoi", "stoll",
                                      "bad_alloc", "out_of_range", "invalid_argument", "nlohmann", "QJson"};
    return std::any_of(marks.begin(), marks.end(), [&](const QString& m) { return text.contains(m); });
}

struct PageCase {
    QString name;
    std::function<QWidget*(QWidget*)> build;
    QStringList presses; // buttons pressed in turn once the page shows: a tab, its main dialog
};

// What each page opens from its own buttons: its main dialog, or a tab and the dialog there.
QStringList pressesOn(const QString& page) {
    static const QHash<QString, QStringList> buttons = {
        {"Bookings", {"Appointment"}},          {"Billing", {"New bill"}},          {"Customers", {"New customer"}},
        {"Products & stock", {"New product"}},  {"Services", {"Add service"}},      {"Staff", {"Add employee"}},
        {"Expenses", {"Add expense"}},          {"Attendance", {"Add record"}},     {"Offers", {"New offer"}},
        {"Team & roles", {"Add person"}},       {"WhatsApp", {"Campaigns", "New campaign"}},
    };
    return buttons.value(page);
}
} // namespace

class TestFuzzPages : public QObject {
    Q_OBJECT

    FakePlugins plugins;
    FuzzBounds bounds = FuzzBounds::fromEnvironment(4, 2);
    std::unique_ptr<TestServer> server;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<SignedIn> app;
    std::unique_ptr<Watchdog> watchdog;
    QList<PageCase> m_pages;
    qint64 m_salonId = 0;
    bool m_verbose = qEnvironmentVariableIntValue("TAVIMO_FUZZ_VERBOSE") > 0; // every load and its outcome

    // Shared with the proxy's threads.
    std::mutex m_mutex;
    bool m_recording = false;
    std::map<std::string, json> m_recorded;           // the clean replies of the page under test
    std::vector<Change> m_changes;                    // what the replies of this load get
    std::atomic<int> m_answers{0};
    std::atomic<int> m_rewritten{0}; // replies that got a change

    std::string rewrite(const std::string& method, const std::string& path, const std::string& body) {
        ++m_answers;
        if (method != "GET")
            return body;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_recording && m_changes.empty())
            return body;
        json tree = json::parse(body, nullptr, false);
        if (tree.is_discarded() || !tree.is_object())
            return body;
        if (m_recording) {
            m_recorded.emplace(path, tree);
            return body;
        }
        bool changed = false;
        for (const Change& change : m_changes)
            if (change.path == path) {
                apply(tree, change, 0);
                changed = true;
            }
        if (!changed)
            return body;
        ++m_rewritten;
        return tree.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    // Waits until no call is under way or answered for a moment and no loader is loading. False when the
    // page kept calling or loading for `limitMs`.
    bool settle(QWidget* root, int limitMs = 8000) {
        QElapsedTimer clock, quiet;
        clock.start();
        quiet.start();
        int seen = m_answers;
        while (clock.elapsed() < limitMs) {
            QTest::qWait(10);
            bool loading = proxy->inFlight() > 0 || m_answers != seen;
            seen = m_answers;
            for (Loader* loader : root->findChildren<Loader*>())
                loading = loading || loader->isLoading();
            if (loading)
                quiet.restart();
            else if (quiet.elapsed() >= 80)
                return true;
        }
        return false;
    }

    // Builds the page in a fresh window, lets it load, opens the first row of each list (its detail),
    // draws it, and checks what shows. Empty when all is well, else what went wrong.
    QString load(const PageCase& page, bool clean = false) {
        QWidget* top = app->window(false, QSize(1280, 860));
        // The salon's context, which every page reads through the state, comes through the same rewrite.
        // A context the client refuses leaves the salon unopened, as the program would, and no page shows.
        if (!openSalon())
            return {};
        QWidget* view = page.build(app->scope());
        app->scope()->layout()->addWidget(view);
        view->show();
        if (!settle(top))
            return QStringLiteral("the page kept loading or calling for 8 s");
        int opened = 0;
        for (QAbstractItemView* list : view->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->model() || list->model()->rowCount() == 0 || opened >= 2)
                continue;
            const QModelIndex first = list->model()->index(0, 0);
            const QRect rect = list->visualRect(first);
            if (rect.isEmpty())
                continue;
            ++opened;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            if (!settle(top))
                return QStringLiteral("the page kept loading or calling for 8 s after its first row was opened");
        }
        for (const QString& press : page.presses) {
            QAbstractButton* opener = button(top, press);
            if (clean && !opener)
                return QStringLiteral("no button \"%1\" on the page").arg(press);
            if (!opener || !opener->isEnabled())
                break;
            QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
            if (!settle(top))
                return QStringLiteral("the page kept loading or calling for 8 s after \"%1\"").arg(press);
        }
        (void)top->grab(); // every visible row and card painted from the data
        for (Loader* loader : top->findChildren<Loader*>()) {
            if (loader->view() == Loader::View::Spinner && loader->isVisible())
                return QStringLiteral("a part of the page still shows its spinner");
            if (loader->view() == Loader::View::Failure)
                for (const QString& text : shownTexts(loader))
                    if (developerWords(text))
                        return QStringLiteral("the failure page shows a developer's message: ") + text.left(200);
        }
        for (const QString& text : shownTexts(top))
            if (developerWords(text))
                return QStringLiteral("the page shows a developer's message: ") + text.left(200);
        return {};
    }

    bool openSalon() {
        try {
            run(app->state().openBusiness(m_salonId));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

  private slots:
    void initTestCase() {
        prepareEnvironment();
        setAssetDataDir(dataDir());
        ReduceMotion::setOverride(true);
        catchFatalSignals();
        g_messages = qInstallMessageHandler(quietMessages);
        bool ok = false;
        const int hang = qEnvironmentVariableIntValue("TAVIMO_FUZZ_HANG_SECONDS", &ok);
        watchdog = std::make_unique<Watchdog>(ok && hang > 0 ? hang : 30);

        server = std::make_unique<TestServer>();
        proxy = std::make_unique<FaultProxy>(server->port());
        proxy->setRewrite([this](const std::string& method, const std::string& path, const std::string& body) {
            return rewrite(method, path, body);
        });
        app = std::make_unique<SignedIn>(*server, SignedIn::Options{.answerTimeout = 5000, .baseUrl = proxy->baseUrl()});
        m_salonId = app->state().businessId().value_or(0);
        QVERIFY(m_salonId > 0);

        for (const ShellDestination& destination : visibleDestinations(app->state())) {
            if (destination.label == QLatin1String("Settings") || destination.label == QLatin1String("Reports"))
                continue; // their tabs and reports, one by one, below
            m_pages.append({destination.label, destination.build, pressesOn(destination.label)});
        }
        // Each report reads a reply of its own shape.
        for (const ReportInfo& report : visibleReports(app->state().can(QStringLiteral("reports.financial"))))
            m_pages.append({QStringLiteral("Reports: ") + report.title,
                            [kind = report.kind](QWidget* parent) -> QWidget* {
                                auto* screen = new ReportsScreen(parent);
                                screen->setKind(kind);
                                return screen;
                            },
                            {}});
        for (const SettingsTab& tab : SettingsScreen::tabsFor(app->state()))
            m_pages.append({QStringLiteral("Settings: ") + tab.label, tab.content, {}});
        // The walk-in dialog opens from the side bar, not from a page.
        m_pages.append({QStringLiteral("Walk-in dialog"), [](QWidget* parent) -> QWidget* { return new WalkInDialog(parent); }, {}});
        QVERIFY(m_pages.size() >= 20);
    }

    void cleanupTestCase() {
        app.reset();
        proxy.reset();
        server.reset();
        watchdog.reset();
    }

    void pages_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < m_pages.size(); ++i)
            QTest::newRow(qPrintable(m_pages[i].name)) << i;
    }

    void pages() {
        QFETCH(int, index);
        const PageCase& page = m_pages[index];

        // The clean load: it must show, and it tells which replies the page reads and their fields.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recorded.clear();
            m_changes.clear();
            m_recording = true;
        }
        remember(page.name + ": the clean load");
        const QString clean = load(page, true);
        std::vector<std::pair<std::string, Field>> fields;
        QStringList replies;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recording = false;
            for (const auto& [path, tree] : m_recorded) {
                replies << QString::fromStdString(path).remove(QStringLiteral("/api/v1"));
                std::set<Field> found;
                Field at;
                collectFields(tree, at, found);
                for (const Field& field : found)
                    fields.emplace_back(path, field);
            }
        }
        qInfo("%s reads %s", qPrintable(page.name), qPrintable(replies.join(", ")));
        QVERIFY2(clean.isEmpty(), qPrintable(clean));
        QVERIFY2(!fields.empty(), "the page read no JSON reply");

        // Every field in turn, in an order of the seed's, each load with a few more at random.
        Mutator mutator(bounds.seed + std::uint64_t(qHash(page.name)));
        std::vector<size_t> order(fields.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        for (size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[size_t(mutator.below(int(i)))]);

        FuzzRun run(bounds);
        int failures = 0, refused = 0;
        QSet<QString> messages;
        const int rewrittenBefore = m_rewritten;
        while (run.next()) {
            std::vector<Change> changes;
            // Mostly one field and a few more; now and then a burst of many, as a reply of another version.
            const int extra = mutator.chance(10) ? 5 + mutator.below(20) : mutator.chance(50) ? mutator.below(3) : 0;
            for (int i = 0; i <= extra; ++i) {
                const auto& [path, field] = fields[i == 0 ? order[size_t(run.done() - 1) % order.size()]
                                                          : size_t(mutator.below(int(fields.size())))];
                changes.push_back(Change{path, field, mutator.below(KindCount), mutator.chance(30),
                                         std::uint64_t(mutator.below(1 << 20))});
            }
            QString description = QStringLiteral("%1, seed %2, load %3:").arg(page.name).arg(bounds.seed).arg(run.done());
            for (const Change& change : changes)
                description += QStringLiteral("\n    ") + change.text();
            remember(description);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_changes = changes;
            }
            const QString fault = load(page);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_changes.clear();
            }
            // What the user was told: failure pages' and notes' words, a few of each kind for the log.
            bool told = false;
            // EmptyState has no meta-object of its own, so findChildren<EmptyState*> would give every widget.
            for (QWidget* widget : app->scope()->window()->findChildren<QWidget*>()) {
                const auto* empty = dynamic_cast<const EmptyState*>(widget);
                if (empty && empty->isVisible() && empty->messageLabel() &&
                    (empty->titleLabel()->text().startsWith(QLatin1String("Could not")) ||
                     empty->titleLabel()->text() == Loader::offlineTitle)) {
                    told = true;
                    messages.insert(empty->messageLabel()->text().left(90));
                }
            }
            for (QLabel* note : app->scope()->window()->findChildren<QLabel*>(QStringLiteral("tavimoNote")))
                if (note->isVisible()) {
                    told = true;
                    messages.insert(QStringLiteral("note: ") + note->text().left(84));
                }
            refused += told ? 1 : 0;
            if (m_verbose)
                qInfo("%s\n  -> %s", qPrintable(description), told ? "told of a failure" : "shown");
            if (!fault.isEmpty()) {
                qWarning("%s\n  -> %s", qPrintable(description), qPrintable(fault));
                ++failures;
            }
        }
        app->window(); // the last page goes with its window
        QVERIFY(openSalon()); // the clean context again for the next page
        remember(page.name + ": after the runs");
        qInfo("%s: %d loads over %d fields, %d replies changed, %d loads told of a failure, %d faults",
              qPrintable(page.name), run.done(), int(fields.size()), m_rewritten - rewrittenBefore, refused, failures);
        QStringList told = messages.values();
        told.sort();
        if (!told.isEmpty())
            qInfo("%s told the user: %s", qPrintable(page.name), qPrintable(told.mid(0, 12).join(" | ")));
        QCOMPARE(failures, 0);
    }
};

QTEST_MAIN(TestFuzzPages)
#include "test_fuzz_pages.moc"
