#pragma once
// The user's one stored preference: follow the system, or always light, or always dark.

#include "theme/tavimo_theme.h"

#include <QObject>
#include <QString>
#include <optional>

namespace tavimo {

enum class ThemeMode { System, Light, Dark };

QString themeModeName(ThemeMode mode);                       // "system", "light", "dark"
std::optional<ThemeMode> themeModeFromName(const QString&);  // exact, lower-case names only

class ThemePreference : public QObject {
    Q_OBJECT
public:
    // `key` is the preference it is stored under (Settings::themeKey in the program).
    explicit ThemePreference(QString key, QObject* parent = nullptr);
    ~ThemePreference() override;

    ThemeMode mode() const { return m_mode; }

    // Reads the stored mode: the mode whose name equals the stored text, else system. Notifies.
    void load();
    // Nothing happens when `mode` is the current one; otherwise notifies at once, then stores the name.
    // A failed write is ignored: the program goes on with the mode in memory.
    void set(ThemeMode mode);

    // The brightness to draw in: the mode, or for System what the desktop prefers.
    Brightness brightness() const;
    bool isDark() const { return brightness() == Brightness::Dark; }

    // What the desktop prefers, decided afresh on every call (GTK settings, the Windows registry, else the
    // lightness of the platform palette's window colour).
    static Brightness systemBrightness();

signals:
    void changed();

private:
    QString m_key;
    ThemeMode m_mode = ThemeMode::System;
};

}  // namespace tavimo
