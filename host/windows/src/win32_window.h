// A plain Win32 top-level window that can hold one child window as its content.
#pragma once

#include <windows.h>

#include <string>

class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the hidden top-level window at origin with size (logical pixels, scaled by the DPI of the
    // monitor nearest the origin). True when the window exists and OnWindowCreated agreed.
    bool OpenWindow(const std::wstring& title, const Point& origin, const Size& size);
    // Destroys the window, if any; the window class goes once no Win32Window is left.
    void Teardown();
    RECT ClientArea() const;
    // Makes child the content: parented to this window, filling its client area, with the focus.
    void AttachChildView(HWND child);
    // When on, destroying the window ends the thread's message loop.
    void SetQuitWhenClosed(bool quitWhenClosed);

    HWND WindowHandle() const { return window_; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static bool RegisterWindowClass();
    void FitChildToClientArea() const;

    static int objectCount;
    static bool classRegistered;

    HWND window_ = nullptr;
    HWND child_ = nullptr;
    bool quitWhenClosed_ = false;
};
