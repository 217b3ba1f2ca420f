#pragma once
// The settings tabs against a scripted service: the business context each test chooses, and the answers
// to the tabs' writes (and to any other call) from the test's own handler.

#include "manager/shell/shell_fixture.h"
#include "support/test_env.h"
#include "widgets/notes.h"

#include <QJsonDocument>
#include <QVBoxLayout>
#include <functional>
#include <optional>

namespace tavimo::test {

struct SettingsService {
    SettingsService() {
        shell.server.setHandler([this](const ScriptedServer::Request& r) {
            const QByteArray path = r.path.mid(int(qstrlen("/api/v1")));
            if (failContext && r.method == "GET" && path == "/businesses/1")
                return error(500, {}, "The salon could not be loaded.");
            if (handler)
                if (std::optional<ScriptedServer::Response> answer = handler(r, path))
                    return *answer;
            return shell.answer(r);
        });
    }

    // The last request of a method to a path (its body as JSON).
    QJsonObject lastBody(const QByteArray& method, const QByteArray& pathEnd) const {
        for (auto it = shell.server.requests.crbegin(); it != shell.server.requests.crend(); ++it)
            if (it->method == method && it->path.endsWith(pathEnd))
                return QJsonDocument::fromJson(it->body).object();
        return {};
    }
    int count(const QByteArray& method, const QByteArray& pathEnd) const { return shell.count(method, pathEnd); }

    static ScriptedServer::Response error(int status, const QByteArray& fields, const QByteArray& message = "Check the highlighted fields.") {
        QByteArray body = "{\"error\":{\"code\":\"validation_failed\",\"message\":\"" + message + "\"";
        if (!fields.isEmpty())
            body += ",\"fields\":" + fields;
        return ScriptedServer::json(status, body + "}}");
    }

    ShellService shell;
    // Answers what it wants to (`path` below /api/v1); none leaves the call to the shell's script.
    std::function<std::optional<ScriptedServer::Response>(const ScriptedServer::Request&, const QByteArray& path)>
        handler;
    bool failContext = false;  // GET /businesses/1 fails (the reload after a save)
};

// A themed window holding a scope with the state; `make` builds the view under test inside the scope.
struct SettingsWindow {
    template <typename Make> SettingsWindow(ManagerState* state, Make make, bool dark = false, QSize size = {1000, 760}) {
        window = std::make_unique<QWidget>();
        auto* scope = new ManagerScope(state, nullptr, window.get());
        auto* fill = new QVBoxLayout(window.get());
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(scope);
        ThemeScope::apply(window.get(), dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        view = make(static_cast<QWidget*>(scope));
        scope->layout()->addWidget(view);
        window->resize(size);
        window->show();
    }
    void shot(const QString& name) {
        QTest::qWait(20);  // the posted layout requests
        saveShot(window.get(), name);
    }
    QString note() const { return NoteHost::of(window.get())->currentText(); }
    bool noteIsError() const { return NoteHost::of(window.get())->currentIsError(); }

    std::unique_ptr<QWidget> window;
    QWidget* view = nullptr;
};

}  // namespace tavimo::test
