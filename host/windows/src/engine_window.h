// The program's window: a Win32Window whose content is the UI engine's view, running the app library.
#pragma once

#include "engine_project.h"
#include "win32_window.h"

class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    void ReleaseController();

    EngineProject project_;
    TavimoViewController* controller_ = nullptr;
};
