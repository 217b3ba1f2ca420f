/*
 * Prepares the process for widget tests and supplies the waiting half of run(). The coroutine
 * calls RunState::finish() when it ends, and spinUntil() blocks in a nested event loop until then.
 * The two may happen in either order, which is why the state holds both a flag and a loop pointer.
 */
#include "test_env.h"

#include "manager/app_start.h"
#include "platform/settings.h"
#include "widgets/assets.h"
#include "widgets/plain_text.h"
#include "widgets/wheel_guard.h"

#include <QApplication>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QWidget>

namespace tavimo::test {
namespace {
// As in the host program: set before any test's QApplication exists (static initialisation runs first).
const bool g_propagation = [] {
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    return true;
}();
}  // namespace

QString dataDir() { return qEnvironmentVariable("TAVIMO_DATA_DIR"); }

void prepareEnvironment() {
    // Static, so the folder lasts until the process ends and a second call points at the same
    // settings file.
    static QTemporaryDir dir;
    Settings::useFile(dir.filePath(QStringLiteral("settings.ini")));
    registerFonts(dataDir());
    setAssetDataDir(dataDir());
    showLabelsAsPlainText(qobject_cast<QApplication*>(QCoreApplication::instance()));
    takeWheelOnlyWithFocus(qobject_cast<QApplication*>(QCoreApplication::instance()));
}

void saveShot(QWidget* widget, const QString& name) {
    const QString shots = qEnvironmentVariable("TAVIMO_SHOTS");
    if (shots.isEmpty() || !widget)
        return;
    QDir().mkpath(shots);
    widget->grab().save(QDir(shots).absoluteFilePath(name + QStringLiteral(".png")));
}

namespace detail {
void RunState::finish() {
    done = true;
    // Null when the task ended before spinUntil() was entered; the flag alone then carries the
    // news.
    if (loop)
        loop->quit();
}

void spinUntil(RunState& state) {
    // Without this check exec() would wait for a quit() that can no longer come.
    if (state.done)
        return;
    QEventLoop local;
    state.loop = &local;
    local.exec();
    state.loop = nullptr;
}
}  // namespace detail

}  // namespace tavimo::test
