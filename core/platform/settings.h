#pragma once
// The program's plain preferences (theme mode, offline outbox) behind typed keys, so no caller
// spells a key or a QSettings format of its own.

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace tavimo {

class Settings {
public:
    static inline const QString themeKey = QStringLiteral("tavimo.manager.theme");
    static inline const QString outboxKey = QStringLiteral("tavimo.manager.outbox");

    // The one store of the program. Tests point it at a temporary file with useFile().
    static Settings& instance();
    static void useFile(const QString& path);

    std::optional<QString> text(const QString& key) const;
    // Both return false when the store could not be written (full disk, read-only file).
    bool setText(const QString& key, const QString& value);
    bool remove(const QString& key);

private:
    explicit Settings(std::unique_ptr<QSettings> store);
    bool sync();
    std::unique_ptr<QSettings> m_store;

public:
    ~Settings();
};

}  // namespace tavimo
