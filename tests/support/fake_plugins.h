#pragma once
// Fakes of the six plug-ins, so no test opens a real dialog, keychain or browser.

#include "platform/plugins.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace tavimo::test {

class MemorySecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> values;
    bool unavailable = false;  // every call fails as if no keychain service ran
    bool failWrites = false;   // writes fail with an ordinary storage error
    bool failRemoves = false;  // deletions fail with an ordinary storage error
    int hangMs = 0;            // every call waits this long first, as a keychain without its bus does
    int writes = 0;
};

class FakeFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, FileFilter filter) override;
    QCoro::Task<std::optional<QString>> openFile(QList<FileFilter> filters) override;

    std::optional<QString> answer;  // the path the "user" chooses; nothing = cancel
    QStringList suggestedNames;
    QList<FileFilter> filters;
};

class FakePrintDialog : public PrintDialog {
public:
    QCoro::Task<bool> print(QString jobName, PrintableSource document) override;

    bool accept = true;
    QStringList jobNames;
    QByteArray lastPdf;
};

class FakeScreenInfo : public ScreenInfo {
public:
    QList<DisplayInfo> displays() const override { return QList<DisplayInfo>{display} + others; }
    std::optional<DisplayInfo> primaryDisplay() const override { return display; }
    QPoint cursorPosition() const override { return cursor; }

    DisplayInfo display{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0, true};
    QList<DisplayInfo> others;  // displays besides the primary one
    QPoint cursor;
};

class RecordingUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override { return isWebAddress(url); }
    QCoro::Task<bool> open(QUrl url) override;

    QList<QUrl> opened;
};

// Records every call; tests send maximise/focus events with the emit helpers.
class RecordingWindowManager : public WindowManager {
    Q_OBJECT
public:
    QCoro::Task<void> waitUntilReadyToShow() override;
    void setTitle(const QString& title) override { calls << QStringLiteral("setTitle:") + title; }
    void setMinimumSize(QSize size) override {
        calls << QStringLiteral("setMinimumSize:%1x%2").arg(size.width()).arg(size.height());
    }
    void setBackgroundColor(QColor color) override { calls << QStringLiteral("setBackgroundColor:") + color.name(QColor::HexArgb); }
    void setTitleBarHidden(bool hidden) override { calls << QStringLiteral("setTitleBarHidden:%1").arg(hidden); }
    void centerIn(QRect area) override {
        calls << QStringLiteral("centerIn:%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    }
    void show() override { calls << QStringLiteral("show"); }
    void focus() override { calls << QStringLiteral("focus"); }
    void minimize() override { calls << QStringLiteral("minimize"); minimizedState = true; }
    void maximize() override;
    void unmaximize() override;
    void restore() override { calls << QStringLiteral("restore"); minimizedState = false; }
    void setFullScreen(bool on) override { calls << QStringLiteral("setFullScreen:%1").arg(on); fullScreenState = on; }
    void close() override { calls << QStringLiteral("close"); }
    bool startDragging() override { calls << QStringLiteral("startDragging"); return allowSystemMove; }
    bool startResizing(Qt::Edges edges) override {
        calls << QStringLiteral("startResizing:%1").arg(int(edges));
        return true;
    }
    void moveBy(QPoint delta) override { calls << QStringLiteral("moveBy:%1,%2").arg(delta.x()).arg(delta.y()); }
    bool isMaximized() const override { return maximizedState; }
    bool isMinimized() const override { return minimizedState; }
    bool isFullScreen() const override { return fullScreenState; }
    bool isFocused() const override { return focusedState; }

    void sendFocus(bool on);

    QStringList calls;
    bool maximizedState = false;
    bool minimizedState = false;
    bool fullScreenState = false;
    bool focusedState = true;
    bool allowSystemMove = true;
};

// All six fakes, registered on construction. One per test executable (a static of the test class).
struct FakePlugins {
    FakePlugins();
    FakeFileDialogs files;
    MemorySecureStorage storage;
    FakePrintDialog print;
    FakeScreenInfo screens;
    RecordingUrlOpener urls;
    RecordingWindowManager window;
};

}  // namespace tavimo::test
