// The program's sending of its stored outbox as a process of its own, for the test that kills it part way:
// outbox_child <base address> <preferences file> <login> <password>. Signs in, sends the drafts, prints how
// many went, exits 0; a failure prints why and exits 1.

#include "api/api_client.h"
#include "api/session.h"
#include "offline/outbox.h"
#include "platform/settings.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <cstdio>

using namespace tavimo;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: outbox_child <base address> <preferences file> <login> <password>\n");
        return 2;
    }
    test::FakePlugins plugins;
    Settings::useFile(args[2]);
    Session session(QStringLiteral("manager"));
    QNetworkAccessManager network;
    ApiClient api(&session, QStringLiteral("manager"), args[1], &network);
    try {
        test::run(api.signIn(QStringLiteral("/auth/login"), QJsonObject{{"login", args[3]}, {"password", args[4]}}));
        Outbox outbox(&api);
        outbox.setScope(session.userId(), std::nullopt);
        test::run(outbox.load());
        const int sent = test::run(outbox.flush());
        std::printf("sent %d, %d left\n", sent, int(outbox.items().size()));
        return 0;
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        return 1;
    }
}
