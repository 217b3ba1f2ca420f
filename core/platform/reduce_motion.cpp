#include "reduce_motion.h"

#include <QSettings>
#include <QStandardPaths>
#include <optional>

namespace tavimo {
namespace {
std::optional<bool> g_override;

std::optional<bool> fromEnvironment() {
    const QByteArray v = qgetenv("TAVIMO_REDUCE_MOTION");
    if (v == "1" || v.toLower() == "true")
        return true;
    if (v == "0" || v.toLower() == "false")
        return false;
    return std::nullopt;
}

bool fromDesktop() {
    // Qt 6.4 exposes no reduce-motion flag. GTK desktops write their "animations off" choice to
    // gtk-3.0/settings.ini; read it once (a small file, at first use).
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/gtk-3.0/settings.ini");
    QSettings gtk(path, QSettings::IniFormat);
    const QVariant v = gtk.value(QStringLiteral("Settings/gtk-enable-animations"));
    if (!v.isValid())
        return false;
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("0") || s == QLatin1String("false");
}
}  // namespace

bool ReduceMotion::enabled() {
    if (g_override)
        return *g_override;
    static const std::optional<bool> env = fromEnvironment();
    if (env)
        return *env;
    static const bool desktop = fromDesktop();
    return desktop;
}

void ReduceMotion::setOverride(bool on) { g_override = on; }
void ReduceMotion::clearOverride() { g_override.reset(); }

}  // namespace tavimo
