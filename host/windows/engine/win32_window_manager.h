#pragma once

#include "engine_host.h"

#include "platform/plugins.h"

#include <QSize>

namespace tavimo {

// Window management of the host's top-level window, the one the user sees: Win32 calls on it, and its
// messages (offered to the engine first) for the frameless frame, the minimum size and the state notices.
// Sizes and places from the app are logical pixels, the window's are physical.
class Win32WindowManager : public WindowManager {
    Q_OBJECT
public:
    explicit Win32WindowManager(EngineHost& host);

    QCoro::Task<void> waitUntilReadyToShow() override;
    void setTitle(const QString& title) override;
    void setMinimumSize(QSize size) override;
    void setBackgroundColor(QColor color) override;
    void setTitleBarHidden(bool hidden) override;
    void centerIn(QRect area) override;
    void show() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void restore() override;
    void setFullScreen(bool on) override;
    void close() override;
    bool startDragging() override;
    bool startResizing(Qt::Edges edges) override;
    void moveBy(QPoint delta) override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isFullScreen() const override;
    bool isFocused() const override;

private:
    std::optional<LRESULT> topLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HWND window() const { return m_host.topLevelWindow(); }
    qreal scale() const;
    void refreshFrame();
    bool startSystemAction(WPARAM hit);

    EngineHost& m_host;
    QSize m_minimumSize;
    bool m_titleBarHidden = false;
    bool m_maximized = false;
    bool m_fullScreen = false;
    LONG_PTR m_normalStyle = 0;
    RECT m_normalRect{};
};

}  // namespace tavimo
