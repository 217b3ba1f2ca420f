// The entry of the app library: the host calls it once, after it registered the plug-ins.

#include "manager/app_start.h"
#include "platform/host_api.h"

extern "C" Q_DECL_EXPORT int tavimoAppStart(const tavimo::TavimoHost* host) {
    if (!host || !host->window)
        return 1;
    return tavimo::startApp(*host) ? 0 : 1;
}
