/*
 * Finds shared libraries beside the module that contains this code and looks up entry points in
 * them by name. A lookup takes the folder from programLibraryFolder, reuses or creates the
 * QLibrary kept for that name, loads it if needed and then resolves the symbol.
 */
#include "platform/program_library.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <iterator>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tavimo {

QString programLibraryFolder() {
    // This function's own address names the module it is in: tavimo_plugins.
#if defined(Q_OS_WIN)
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&programLibraryFolder), &module))
        return {};
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(module, path, DWORD(std::size(path)));
    // A path that does not fit is cut and reported with the full buffer size, so a length equal to
    // the array size counts as failure.
    if (length == 0 || length >= DWORD(std::size(path)))
        return {};
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&programLibraryFolder), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
}

QFunctionPointer resolveProgramLibrary(const QString& name, const char* symbol, QString* error) {
    // One QLibrary per name, never unloaded. UI thread only, like the pages that ask.
    static QHash<QString, QLibrary*> loaded;
    // A new name gets a null entry here; the reference lets the new QLibrary be stored straight
    // into the table.
    QLibrary*& library = loaded[name];
    if (!library)
        library = new QLibrary(QDir(programLibraryFolder()).absoluteFilePath(name));  // lib<name>.so, <name>.dll
    // After a failed load the unloaded QLibrary stays in the table, so a later call for the same
    // name tries again.
    if (!library->isLoaded() && !library->load()) {
        if (error)
            *error = library->errorString();
        return nullptr;
    }
    const QFunctionPointer entry = library->resolve(symbol);
    if (!entry && error)
        *error = library->errorString();
    return entry;
}

}  // namespace tavimo
