/*
 * Answers plug-in calls from plain members that a test sets beforehand, and records the calls for
 * it to check afterwards. Constructing FakePlugins registers the fakes; from then on code that
 * goes through Plugins reaches them. The storage calls pass the same gates in order, first the
 * delay, then the missing service, then the refusal, so a call that fails changes no value.
 */
#include "fake_plugins.h"

#include <QCoro/QCoroTimer>

namespace tavimo::test {

namespace {
// A keychain that never answers in time: the call gives up long after the caller's limit, changing nothing.
QCoro::Task<void> hang(int ms) {
    // With no delay set, the coroutine ends at once and the storage call goes on; with a positive
    // one it ends in the exception and the caller never reaches the values.
    if (ms <= 0)
        co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    throw SecureStorageError("no answer", true);
}
}  // namespace

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key) {
    co_await hang(hangMs);
    if (unavailable)
        throw SecureStorageError("no keychain service", true);
    // A key that was never stored gives nothing, while a stored empty string comes back as an
    // empty string.
    if (!values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<void> MemorySecureStorage::write(QString key, QString value) {
    co_await hang(hangMs);
    if (unavailable)
        throw SecureStorageError("no keychain service", true);
    // The flag in the error is false for a refused operation and true when the service is missing
    // or silent.
    if (failWrites)
        throw SecureStorageError("write refused", false);
    // Counts completed writes only, since the failures above have already thrown.
    ++writes;
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStorage::remove(QString key) {
    co_await hang(hangMs);
    if (unavailable)
        throw SecureStorageError("no keychain service", true);
    if (failRemoves)
        throw SecureStorageError("delete refused", false);
    values.remove(key);
    co_return;
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::saveFile(QString suggestedName, FileFilter filter) {
    suggestedNames << suggestedName;
    filters << filter;
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::openFile(QList<FileFilter> list) {
    // Appends the offered filters one by one to the same flat list that saveFile uses.
    filters << list;
    co_return answer;
}

QCoro::Task<bool> FakePrintDialog::print(QString jobName, PrintableSource document) {
    jobNames << jobName;
    // A declined job keeps its name in the list, but the document is never built and lastPdf holds
    // its earlier value.
    if (!accept)
        co_return false;
    const std::shared_ptr<const PrintableDocument> printable = co_await document();
    lastPdf = printable->pdf();
    co_return true;
}

QCoro::Task<bool> RecordingUrlOpener::open(QUrl url) {
    if (!canOpen(url))
        co_return false;
    opened << url;
    co_return true;
}

QCoro::Task<void> RecordingWindowManager::waitUntilReadyToShow() {
    calls << QStringLiteral("waitUntilReadyToShow");
    co_return;
}

void RecordingWindowManager::maximize() {
    calls << QStringLiteral("maximize");
    // The call is recorded each time, the signal is sent on a real change only. The state is set
    // first, so a slot that asks isMaximized() gets the new value.
    if (!maximizedState) {
        maximizedState = true;
        emit maximized();
    }
}

void RecordingWindowManager::unmaximize() {
    calls << QStringLiteral("unmaximize");
    if (maximizedState) {
        maximizedState = false;
        emit unmaximized();
    }
}

void RecordingWindowManager::sendFocus(bool on) {
    focusedState = on;
    if (on)
        emit focused();
    else
        emit blurred();
}

// Registers the addresses of its own members, so the object has to outlive any use of the
// plug-ins.
FakePlugins::FakePlugins() {
    Plugins::registerFileDialogs(&files);
    Plugins::registerSecureStorage(&storage);
    Plugins::registerPrintDialog(&print);
    Plugins::registerScreenInfo(&screens);
    Plugins::registerUrlOpener(&urls);
    Plugins::registerWindowManager(&window);
}

}  // namespace tavimo::test
