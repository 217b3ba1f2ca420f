#pragma once
// The six native facilities the app reaches only through these interfaces. The host program
// registers one implementation of each, in this order, before the app starts; tests register fakes.

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QPagedPaintDevice;

namespace tavimo {

// 1. File dialogs (save and open), asynchronous on the UI thread.
struct FileFilter {
    QString label;           // "CSV file"
    QStringList extensions;  // {"csv"}
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, FileFilter filter) = 0;
    // The chosen file's path, or nothing when cancelled. An empty filter list shows every file.
    virtual QCoro::Task<std::optional<QString>> openFile(QList<FileFilter> filters) = 0;
};

// 2. Encrypted per-user key-value storage.
class SecureStorageError : public std::runtime_error {
public:
    // unavailable: the store itself cannot be reached (no keychain service on this desktop).
    SecureStorageError(const std::string& what, bool unavailable)
        : std::runtime_error(what), m_unavailable(unavailable) {}
    bool unavailable() const { return m_unavailable; }

private:
    bool m_unavailable;
};

class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    // Nothing when no value is stored under the key. Fails with SecureStorageError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// 3. The system print dialog. A document goes to paper by drawing its pages onto the printer with the
// same painting that writes its PDF (vector on paper, text stays text); a PDF file of all of it takes its
// PDF bytes as they are. The app sees the printer only as a paged paint device (Qt Gui): Qt PrintSupport
// stays in the print library (platform/loaded_print_dialog.h).
class PrintableDocument {
public:
    virtual ~PrintableDocument() = default;
    // Draws every page onto `printer` (a QPrinter set to its full page; blocking: run it off the UI thread).
    // `page(n, count)` is told before each page is drawn and stops the job when it answers false. False when
    // stopped or refused.
    virtual bool print(QPagedPaintDevice& printer, const std::function<bool(int page, int pageCount)>& page) const = 0;
    // The whole document as a PDF file (blocking). Fails with std::runtime_error.
    virtual QByteArray pdf() const = 0;
};

using PrintableSource = std::function<QCoro::Task<std::shared_ptr<const PrintableDocument>>()>;

class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    // `document` is asked for only when the user goes on to print. True when the document went to a printer.
    virtual QCoro::Task<bool> print(QString jobName, PrintableSource document) = 0;
};

// 4. Screen information.
struct DisplayInfo {
    QRect geometry;       // logical pixels
    QRect availableArea;  // without task bars and docks
    qreal scale = 1.0;
    bool primary = false;
};

class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual QList<DisplayInfo> displays() const = 0;
    virtual std::optional<DisplayInfo> primaryDisplay() const = 0;
    virtual QPoint cursorPosition() const = 0;
};

// 5. Opening a web address in the system browser. Implementations refuse anything but http(s).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl& url) const = 0;
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

// 6. Window management for the one frameless window.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowManager() override = default;

    virtual QCoro::Task<void> waitUntilReadyToShow() = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setBackgroundColor(QColor color) = 0;
    virtual void setTitleBarHidden(bool hidden) = 0;  // hides the native title bar and caption buttons
    // Centres the window, keeping its size, in the given area (logical pixels, a display's work area).
    virtual void centerIn(QRect area) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void restore() = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void close() = 0;
    // Starts a move driven by the pointer; false when the window manager refused it.
    virtual bool startDragging() = 0;
    // Starts a resize from the given edges; false when refused.
    virtual bool startResizing(Qt::Edges edges) = 0;
    // Moves the window by hand (the fallback when the window manager refuses a system move).
    virtual void moveBy(QPoint delta) = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual bool isFocused() const = 0;

signals:
    void maximized();
    void unmaximized();
    void focused();
    void blurred();
};

// The registry the app reads. Registering replaces any earlier implementation; the registry does not
// own the objects (the host, or a test, keeps them alive for as long as the app runs).
class Plugins {
public:
    static void registerFileDialogs(FileDialogs* p);
    static void registerSecureStorage(SecureStorage* p);
    static void registerPrintDialog(PrintDialog* p);
    static void registerScreenInfo(ScreenInfo* p);
    static void registerUrlOpener(UrlOpener* p);
    static void registerWindowManager(WindowManager* p);

    // Each throws std::logic_error when nothing is registered: a host that forgot one is a programming fault.
    static FileDialogs& fileDialogs();
    static SecureStorage& secureStorage();
    static PrintDialog& printDialog();
    static ScreenInfo& screenInfo();
    static UrlOpener& urlOpener();
    static WindowManager& windowManager();
    static bool hasWindowManager();
};

// Only http and https addresses may leave the program (browser, image loads).
bool isWebAddress(const QUrl& url);
// http is accepted only for loopback hosts; everything else must be https.
bool isSecureOrLoopback(const QUrl& url);

}  // namespace tavimo
