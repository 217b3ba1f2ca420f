/*
 * Keeps the user's choice of light, dark or system and turns it into the brightness to draw in.
 * The choice is stored through Settings as a name, which load reads and set writes; until load
 * runs, the mode is System. Only in that mode is the desktop asked, first through the GTK or
 * Windows lookup and then, if that has no answer, through Qt's palette.
 */
#include "theme/theme_preference.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

namespace tavimo {
namespace {

#ifndef Q_OS_WIN
// GTK desktops: gtk-3.0/settings.ini holds the dark preference or a theme name ending in "-dark"; the
// GTK_THEME variable (name[:variant]) overrides the file.
std::optional<Brightness> fromGtk() {
    const QString env = qEnvironmentVariable("GTK_THEME").toLower();
    // A non-empty variable decides alone and the file is not read: "Adwaita:dark" gives dark,
    // plain "Adwaita" gives light.
    if (!env.isEmpty())
        return env.contains(QLatin1String("dark")) ? Brightness::Dark : Brightness::Light;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/gtk-3.0/settings.ini");
    QSettings gtk(path, QSettings::IniFormat);
    const QVariant prefer = gtk.value(QStringLiteral("Settings/gtk-application-prefer-dark-theme"));
    // Only a positive value settles it here. With a 0 the theme name is still tried, so
    // "Adwaita-dark" gives dark all the same.
    if (prefer.isValid()) {
        const QString v = prefer.toString().trimmed().toLower();
        if (v == QLatin1String("1") || v == QLatin1String("true"))
            return Brightness::Dark;
    }
    const QString name = gtk.value(QStringLiteral("Settings/gtk-theme-name")).toString().toLower();
    if (name.endsWith(QLatin1String("-dark")) || name.endsWith(QLatin1String(":dark")))
        return Brightness::Dark;
    // Light is an answer only if at least one key was present. With no file or neither key the
    // result is empty, which sends systemBrightness on to the palette.
    if (prefer.isValid() || !name.isEmpty())
        return Brightness::Light;
    return std::nullopt;
}
#else
std::optional<Brightness> fromWindows() {
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant v = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (!v.isValid())
        return std::nullopt;
    return v.toInt() == 0 ? Brightness::Dark : Brightness::Light;
}
#endif

}  // namespace

// These names are the stored form, so renaming one makes preferences saved under the old name load
// as System.
QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    case ThemeMode::System: break;
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(const QString& name) {
    // Comparing with themeModeName keeps reading and writing in step, but a new mode must be added
    // to this list or its stored name will not be recognised.
    for (ThemeMode m : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark})
        if (name == themeModeName(m))
            return m;
    return std::nullopt;
}

ThemePreference::ThemePreference(QString key, QObject* parent) : QObject(parent), m_key(std::move(key)) {}

ThemePreference::~ThemePreference() = default;

void ThemePreference::load() {
    const std::optional<QString> stored = Settings::instance().text(m_key);
    m_mode = stored ? themeModeFromName(*stored).value_or(ThemeMode::System) : ThemeMode::System;
    emit changed();
}

void ThemePreference::set(ThemeMode mode) {
    if (mode == m_mode)
        return;
    // The mode changes before the signal, so slots that call brightness() already see the new one,
    // and a slot that sets the same mode again returns at once.
    m_mode = mode;
    emit changed();
    Settings::instance().setText(m_key, themeModeName(mode));
}

Brightness ThemePreference::brightness() const {
    switch (m_mode) {
    case ThemeMode::Light: return Brightness::Light;
    case ThemeMode::Dark: return Brightness::Dark;
    case ThemeMode::System: break;
    }
    return systemBrightness();
}

Brightness ThemePreference::systemBrightness() {
#ifdef Q_OS_WIN
    if (auto b = fromWindows())
        return *b;
#else
    if (auto b = fromGtk())
        return *b;
#endif
    // A palette needs a GUI application. With a plain QCoreApplication, or none at all, the answer
    // is light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Brightness::Light;
    // Lightness runs from 0 to 255 and is split at the middle: a window colour of 202020 has 32
    // and counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::Dark
                                                                                : Brightness::Light;
}

}  // namespace tavimo
