/* A native plug-in's registration entry that records which registrar it was handed. Built once per
 * plug-in, with TEST_PLUGIN_NAME naming it. */
#include "tavimo_engine.h"
#include "test_log.h"

__declspec(dllexport) void TavimoPluginRegister(TavimoPluginRegistrar* registrar) {
    test_log("plugin-register plugin=%s registrar=%s", TEST_PLUGIN_NAME, registrar ? registrar->name : "(none)");
}
