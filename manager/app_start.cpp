#include "manager/app_start.h"

#include "platform/host_api.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tavimo {

void registerFonts(const QString& dataDir) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;  // fonts need a GUI application (tests of the core run without one)
    const QDir fonts(QDir(dataDir).absoluteFilePath(QStringLiteral("assets/fonts")));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.absoluteFilePath(file));
}

bool startApp(const TavimoHost& host) {
    registerFonts(host.dataDir);
    auto* layout = new QVBoxLayout(host.window);
    layout->addWidget(new QLabel(QStringLiteral("Tavimo Manager"), host.window), 0, Qt::AlignCenter);
    host.window->show();
    return true;
}

}  // namespace tavimo
