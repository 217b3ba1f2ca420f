#pragma once
// Loads a page's data and shows, in its place, the first that applies: the brand loader while the first
// load runs; the page the builder makes from the data; or, when the first load failed, a failure page
// with "Try again".
//
//     // The load is a named coroutine with what it needs as parameters (kept in its frame); the lambda
//     // handed to the loader only calls it. Never a lambda with captures that is itself a coroutine: the
//     // loader replaces its load (update()) while an older one may still be suspended.
//     QCoro::Task<QJsonObject> loadProducts(QPointer<ManagerState> state, QString filter) {
//         if (!state)
//             co_return QJsonObject();
//         const QString path = state->br() + "/products";
//         co_return co_await state->api().get(path, filterQuery(filter));  // what GCC 12 mishandles inside
//                                                                           // a co_await: form_dialogs.h
//     }
//     ...
//     auto* loader = new Loader(
//         [state, filter] { return loadProducts(state, filter); },
//         [](QWidget* parent, const QJsonObject& data, Loader::Reload reload) -> QWidget* {
//             return new ProductsView(data, reload, parent);
//         },
//         branchKey, page);
//     ...
//     loader->setKey(newKey);   // another branch or filter: a fresh load, the old data gone
//     loader->reload();         // after a change: the page stays while it loads
//
// A reload keeps the page on screen and, when it fails, keeps the old data without a message. A new key
// (a search, a filter, another branch) keeps the page that shows for up to spinnerDelayMs while its load
// runs: an answer within that replaces the page at once, painted once, and only a slower one shows the
// spinner first (a search that answers fast never flashes it). The page that stays is the old key's; a
// page of the new key starts at its top, where a reload's page keeps the user's place. A result
// that arrives after the loader, or its key, has gone changes nothing. The builder's view is made again
// only when new data arrives (or on rebuild()), never while the page is merely reloading. A load that runs
// keeps its own copy of the load function until it has completed. A builder may return the view it
// returned before, having given it the new data: that view stays, with its place.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavimo {

class Loader : public QWidget {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<QJsonObject>()>;
    // Loads again; the task completes when that load has ended (never with a failure). Pages may drop it.
    using Reload = std::function<QCoro::Task<void>()>;
    using Build = std::function<QWidget*(QWidget* parent, const QJsonObject& data, Reload reload)>;

    enum class View { Spinner, Page, Failure };

    // Starts loading at once. (A load that completes without waiting builds the page inside this call.)
    Loader(Load load, Build build, QVariant key = {}, QWidget* parent = nullptr);

    QVariant key() const { return m_key; }
    // Another key is another loader: the data and the failure are dropped and the data is loaded afresh (a
    // load of the old key still running is ignored); the page on screen stays until the new data arrives or
    // spinnerDelayMs have passed, then the spinner shows. The same key does nothing.
    void setKey(QVariant key);
    // As if the page built the loader again: with the same key the state stays, the new builder makes
    // the page at once from the data held (when there is data) and the new load runs on the next reload;
    // with another key, as setKey.
    void update(Load load, Build build, QVariant key);

    // Loads again; completes when this load has ended, never with a failure.
    QCoro::Task<void> reload();
    // Makes the page again from the data held (a page whose own filter changed); nothing without data.
    void rebuild();

    bool isLoading() const { return m_loading; }
    bool hasData() const { return m_data.has_value(); }
    const std::optional<QJsonObject>& data() const { return m_data; }
    bool hasError() const { return m_error.has_value(); }
    View view() const { return m_view; }
    // The builder's view, null while the spinner or the failure page shows.
    QWidget* page() const { return m_view == View::Page ? m_child.data() : nullptr; }
    QWidget* current() const { return m_child; }

    // How long a page stays on screen, after its key changed, before the spinner takes its place.
    static constexpr int spinnerDelayMs = 300;

    static inline const QString offlineTitle = QStringLiteral("You are offline");
    static inline const QString failedTitle = QStringLiteral("Could not load this page");
    static inline const QString tryAgainText = QStringLiteral("Try again");

signals:
    // A load has ended and its result is on screen (also when it failed).
    void settled();
    // Another view shows: the spinner, the page (also one made again from new data) or the failure.
    void viewChanged(Loader::View view);

private:
    struct Failure {
        bool offline = false;
        QString message;
    };

    void show();
    void place(QWidget* child, View view);
    QWidget* makePage();
    QWidget* makeFailure();
    Reload reloader();

    Load m_load;
    Build m_build;
    QVariant m_key;
    quint64 m_generation = 0;  // raised by every new key: loads of an older key are ignored
    std::optional<QJsonObject> m_data;
    std::optional<Failure> m_error;
    bool m_loading = true;
    bool m_dataChanged = false;
    View m_view = View::Spinner;
    QPointer<QWidget> m_child;
    quint64 m_childGeneration = 0;  // the key's generation the page on screen was made for
    // Runs while the old key's page stays on screen for the new key's load.
    QTimer m_spinnerDue;
};

}  // namespace tavimo
