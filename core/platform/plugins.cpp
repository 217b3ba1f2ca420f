/*
 * Holds one pointer for each native facility, hands it out by reference, and checks which web
 * addresses are acceptable. Registering just stores the pointer, so registering null takes a
 * facility away and its getter throws again.
 */
#include "plugins.h"

#include <QHostAddress>

namespace tavimo {
namespace {
FileDialogs* g_fileDialogs = nullptr;
SecureStorage* g_secureStorage = nullptr;
PrintDialog* g_printDialog = nullptr;
ScreenInfo* g_screenInfo = nullptr;
UrlOpener* g_urlOpener = nullptr;
WindowManager* g_windowManager = nullptr;

// Turns a missing registration into an exception naming the facility, instead of a null reference.
template <typename T> T& need(T* p, const char* what) {
    if (!p)
        throw std::logic_error(std::string("no ") + what + " registered");
    return *p;
}
}  // namespace

void Plugins::registerFileDialogs(FileDialogs* p) { g_fileDialogs = p; }
void Plugins::registerSecureStorage(SecureStorage* p) { g_secureStorage = p; }
void Plugins::registerPrintDialog(PrintDialog* p) { g_printDialog = p; }
void Plugins::registerScreenInfo(ScreenInfo* p) { g_screenInfo = p; }
void Plugins::registerUrlOpener(UrlOpener* p) { g_urlOpener = p; }
void Plugins::registerWindowManager(WindowManager* p) { g_windowManager = p; }

FileDialogs& Plugins::fileDialogs() { return need(g_fileDialogs, "file dialogs"); }
SecureStorage& Plugins::secureStorage() { return need(g_secureStorage, "secure storage"); }
PrintDialog& Plugins::printDialog() { return need(g_printDialog, "print dialog"); }
ScreenInfo& Plugins::screenInfo() { return need(g_screenInfo, "screen information"); }
UrlOpener& Plugins::urlOpener() { return need(g_urlOpener, "web-address opener"); }
WindowManager& Plugins::windowManager() { return need(g_windowManager, "window manager"); }
// Lets a caller ask first, without the exception windowManager() would throw.
bool Plugins::hasWindowManager() { return g_windowManager != nullptr; }

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isSecureOrLoopback(const QUrl& url) {
    // Other schemes and addresses without a host end here, so only http and https reach the checks
    // below.
    if (!isWebAddress(url))
        return false;
    if (url.scheme().toLower() == QLatin1String("https"))
        return true;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

}  // namespace tavimo
