#pragma once
// Small helpers every test executable shares.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace tavimo::test {

// The build's data folder (fonts, brand pictures, icons), from TAVIMO_DATA_DIR.
QString dataDir();

// Points the preferences at a fresh temporary file and registers the bundled fonts. Call in initTestCase().
void prepareEnvironment();

// Saves a picture of the widget as <TAVIMO_SHOTS>/<name>.png when TAVIMO_SHOTS is set.
void saveShot(QWidget* widget, const QString& name);

// Runs a task to its end (with a local event loop: tests only).
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
inline void run(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

}  // namespace tavimo::test
