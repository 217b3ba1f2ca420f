#include "manager/manager_app.h"

#include "api/session.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/auth/change_password_screen.h"
#include "manager/auth/login_screen.h"
#include "manager/auth/onboarding_screen.h"
#include "manager/auth/reconnect_screen.h"
#include "manager/widgets/screen_picture.h"
#include "manager/shell/shell.h"
#include "platform/reduce_motion.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavimo {

TavimoManagerApp::TavimoManagerApp(QWidget* parent) : QWidget(parent) {
    // The program speaks US English only: numbers, dates and inputs read and write the same way whatever
    // the computer's own language is (a decimal comma would not parse as an amount).
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
}

void TavimoManagerApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_built)
        return;
    // The scope is found through the parents, which are only certain once the view is placed.
    m_built = true;
    m_state = &ManagerScope::of(this, [this] { rebuild(); });
    rebuild();
}

TavimoManagerApp::Screen TavimoManagerApp::screenFor(const ManagerState& state) {
    if (state.loading())
        return Screen::Loading;
    if (!state.session().refreshToken())
        return Screen::SignIn;
    if (state.session().mustChangePassword())
        return Screen::PasswordChange;
    if (!state.businessContext()) {
        // A user who has salons is never offered to make one just because theirs did not open.
        if (state.openProblem() && !state.session().businesses().isEmpty())
            return Screen::Reconnect;
        return Screen::SalonCreation;
    }
    return Screen::Shell;
}

void TavimoManagerApp::applyTheme() {
    // The screens before the shell, and the frame around everything, keep the default brand; the shell
    // applies the salon's own colour inside its own scope.
    const bool dark = m_state->theme().isDark();
    if (m_themed && dark == m_dark)
        return;
    const bool fade = m_themed && window()->isVisible() && !ReduceMotion::enabled();
    m_themed = true;
    m_dark = dark;
    QWidget* top = window();
    // A change of mode cross-fades: a picture of the old look lies over the window and fades out while the
    // new look shows through. It takes no input.
    QLabel* before = nullptr;
    if (fade) {
        before = new QLabel(top);
        before->setObjectName(QStringLiteral("themeFade"));
        before->setAttribute(Qt::WA_TransparentForMouseEvents);
        before->setPixmap(pictureOnScreen(top, top->rect()));
        before->setGeometry(top->rect());
    }
    ThemeScope::apply(top, dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
    if (!before)
        return;
    auto* opacity = new QGraphicsOpacityEffect(before);
    before->setGraphicsEffect(opacity);
    before->show();
    before->raise();
    auto* animation = new QVariantAnimation(before);
    animation->setDuration(themeFadeMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& v) { opacity->setOpacity(v.toReal()); });
    connect(animation, &QVariantAnimation::finished, before, &QObject::deleteLater);
    animation->start();
}

void TavimoManagerApp::rebuild() {
    if (!m_state)
        return;
    applyTheme();
    const Screen wanted = screenFor(*m_state);
    if (m_screen && wanted == m_current)
        return;
    QWidget* next = make(wanted);
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // Lay the new screen out now, so the frame that first shows it shows it whole, not a frame at a
    // guessed size and then another once the posted layout request comes round.
    m_stack->activate();
    if (m_screen)
        m_screen->deleteLater();
    m_screen = next;
    m_current = wanted;
    emit screenChanged(wanted);
}

QWidget* TavimoManagerApp::make(Screen screen) {
    switch (screen) {
    case Screen::Loading: {
        auto* page = new QWidget(this);
        auto* layout = new QVBoxLayout(page);
        auto* loader = new TavimoLoader(64, page);
        layout->addWidget(loader, 0, Qt::AlignCenter);
        loader->hide();
        QTimer::singleShot(loaderDelayMs, loader, &QWidget::show);
        return page;
    }
    case Screen::SignIn:
        return new LoginScreen(this);
    case Screen::PasswordChange:
        return new ChangePasswordScreen(this);
    case Screen::SalonCreation:
        return new OnboardingScreen(this);
    case Screen::Shell:
        return new Shell(this);
    case Screen::Reconnect:
        return new ReconnectScreen(this);
    }
    return new QWidget(this);
}

}  // namespace tavimo
