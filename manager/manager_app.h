#pragma once
// The root view: from the state alone it shows the loader, the sign-in, the forced password change, the
// salon creation or the shell. A screen stays as it is while the state keeps asking for the same one, so
// nothing the user is typing is lost to a rebuild.

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace tavimo {

class ManagerState;

class TavimoManagerApp : public QWidget {
    Q_OBJECT
public:
    enum class Screen { Loading, SignIn, PasswordChange, SalonCreation, Shell, Reconnect };

    static constexpr int themeFadeMs = 200;  // a change of theme mode cross-fades over this long, linearly
    // While the start is still finding out who is signed in, the loader shows only after this long: the
    // stored sign-in is usually known before then, and a loader shown for a few frames is only a flash
    // (and a frame painted for nothing before the screen that follows).
    static constexpr int loaderDelayMs = 250;

    explicit TavimoManagerApp(QWidget* parent = nullptr);  // must sit inside a ManagerScope

    // Which screen the state asks for now.
    static Screen screenFor(const ManagerState& state);
    Screen current() const { return m_current; }
    QWidget* currentScreen() const { return m_screen; }

signals:
    void screenChanged(Screen screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void applyTheme();
    QWidget* make(Screen screen);

    QPointer<ManagerState> m_state;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_screen;
    Screen m_current = Screen::Loading;
    bool m_built = false;
    bool m_dark = false;
    bool m_themed = false;
};

}  // namespace tavimo
