#include "manager/app_start.h"

#include "api/session.h"
#include "config/tavimo_config.h"
#include "desktop/window_frame.h"
#include "desktop/window_setup.h"
#include "manager/app_state.h"
#include "manager/manager_app.h"
#include "manager/manager_scope.h"
#include "manager/shell/shell.h"
#include "manager/front_desk/billing/new_invoice_dialog.h"
#include "manager/front_desk/queue/queue_screen.h"
#include "manager/front_desk/walk_in/walk_in_dialog.h"
#include "platform/host_api.h"
#include "widgets/assets.h"
#include "widgets/notes.h"
#include "widgets/plain_text.h"
#include "widgets/wheel_guard.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace tavimo {
namespace {

// Prepares the window, then builds the app inside it: the scope with the one state, the frame with its title
// bar and dialog host, and the root view. The state lives as long as the application object; its start
// (the stored sign-in read from the keychain) is already on its way.
QCoro::Task<void> boot(QPointer<QWidget> window, ManagerState* state) {
    auto* root = new TavimoManagerApp();
    auto* frame = new TavimoWindowFrame(QStringLiteral("Manager"), root);
    // Without a keychain the sign-in lives for this run only; say so once, when it happens.
    QObject::connect(&state->session(), &Session::storageUnavailable, frame, [frame] {
        showToast(frame, QStringLiteral("This computer has no keychain service, so Tavimo cannot remember your "
                                        "sign-in. You will be asked to sign in again next time."));
    }, Qt::QueuedConnection);
    QObject::connect(&state->session(), &Session::storedCopyNotRemoved, frame, [frame] {
        showToast(frame, QStringLiteral("This computer still holds your sign-in: its keychain could not delete "
                                        "it. Tavimo deletes it as soon as the keychain answers again."));
    }, Qt::QueuedConnection);
    auto* scope = new ManagerScope(state, frame);
    co_await initDesktopWindow();
    if (!window) {
        delete scope;
        co_return;
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
}

}  // namespace

void registerFonts(const QString& dataDir) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;  // fonts need a GUI application (tests of the core run without one)
    const QDir fonts(QDir(dataDir).absoluteFilePath(QStringLiteral("assets/fonts")));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.absoluteFilePath(file));
}

bool startApp(const TavimoHost& host) {
    // The stored sign-in is asked of the keychain before anything else: its answer travels over the session
    // bus while the fonts load and the window is made, and the first frame shows the loader whatever it is.
    auto* state = new ManagerState(TavimoConfig::apiBaseUrl, QCoreApplication::instance());
    state->start();  // not awaited
    registerFonts(host.dataDir);
    showLabelsAsPlainText(qApp);
    takeWheelOnlyWithFocus(qApp);
    setAssetDataDir(host.dataDir);
    // The window shows the shell's frame first and its page in the next frame.
    Shell::setFirstPageAfterFrame(true);
    // Ctrl+N and "New walk-in" in the shell open the walk-in dialog.
    Shell::setWalkInOpener([](QWidget* context) { return WalkInDialog::open(context); });
    // "Create bill" after a service is completed in the live queue opens the new bill for its booking.
    QueueScreen::setBillOpener([](QWidget* context, qint64 bookingId) -> QCoro::Task<void> {
        co_await NewInvoiceDialog::open(context, bookingId);
    });
    boot(QPointer<QWidget>(host.window), state);
    return true;
}

}  // namespace tavimo
