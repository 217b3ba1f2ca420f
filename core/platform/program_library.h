#pragma once
// The program's own libraries that are loaded only when a page first needs them (the print dialog), so
// that a start maps neither them nor the Qt modules they pull in. Each lives beside
// tavimo_plugins in the data folder (lib<name>.so on Linux, <name>.dll on Windows) and offers one
// `extern "C"` entry point.

#include <QString>
#include <QtGlobal>

namespace tavimo {

// The folder tavimo_plugins itself was loaded from: the data folder (build/bin/data, data\ on Windows).
QString programLibraryFolder();

// Loads the library `name` of that folder, once (it stays loaded for the rest of the process: the objects
// it makes keep their code there), and resolves `symbol`. Null when the file is missing or lacks the
// entry; `error` (when given) then says why, for the log.
QFunctionPointer resolveProgramLibrary(const QString& name, const char* symbol, QString* error = nullptr);

template <typename Entry> Entry programLibraryEntry(const QString& name, const char* symbol, QString* error = nullptr) {
    return reinterpret_cast<Entry>(resolveProgramLibrary(name, symbol, error));
}

}  // namespace tavimo
