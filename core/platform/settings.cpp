/*
 * Keeps plain key and text preferences in an INI file behind one program-wide Settings object.
 * instance() creates it on first use and useFile() replaces it; each change goes through sync(),
 * so a caller learns at once whether it was written.
 */
#include "settings.h"

#include <QSettings>

namespace tavimo {
namespace {
std::unique_ptr<Settings> g_settings;
}

Settings::Settings(std::unique_ptr<QSettings> store) : m_store(std::move(store)) {}
// Defined here because the header only forward-declares QSettings, and unique_ptr needs the whole
// type to delete it.
Settings::~Settings() = default;

Settings& Settings::instance() {
    if (!g_settings)
        g_settings.reset(new Settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                                  QStringLiteral("Tavimo"), QStringLiteral("Manager"))));
    return *g_settings;
}

void Settings::useFile(const QString& path) {
    g_settings.reset(new Settings(std::make_unique<QSettings>(path, QSettings::IniFormat)));
}

std::optional<QString> Settings::text(const QString& key) const {
    const QVariant v = m_store->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool Settings::setText(const QString& key, const QString& value) {
    m_store->setValue(key, value);
    return sync();
}

bool Settings::remove(const QString& key) {
    m_store->remove(key);
    return sync();
}

bool Settings::sync() {
    m_store->sync();
    return m_store->status() == QSettings::NoError;
}

}  // namespace tavimo
