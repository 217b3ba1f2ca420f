// What the engine hands each native plug-in library through its registrar: the root view the app builds
// in, the host's top-level window, and a hook into that window's messages. Engine and plug-ins are built
// with the same compiler and Qt, so C++ types cross between them; the plug-ins call only virtual functions
// here and need not link the engine.
#pragma once

#include "tavimo_engine.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace tavimo {

class EngineHost {
public:
    // Answers a message of the host's top-level window, or nothing to leave it to the host.
    using TopLevelHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    virtual QWidget* view() const = 0;
    // The host's window that holds the view (none before the host attached it).
    virtual HWND topLevelWindow() const = 0;
    virtual void setTopLevelHandler(TopLevelHandler handler) = 0;

    virtual ~EngineHost() = default;
};

}  // namespace tavimo

struct TavimoPluginRegistrar {
    std::string name;
    tavimo::EngineHost* host = nullptr;
};

// The one export of every plug-in library.
#define TAVIMO_PLUGIN_ENTRY extern "C" __declspec(dllexport) void TavimoPluginRegister(TavimoPluginRegistrar* registrar)
