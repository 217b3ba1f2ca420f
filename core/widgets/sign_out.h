#pragma once
// The friendly sign-out question: a smiling face that bobs, blinks and waves, "Leaving already?", a thank-you
// line and the buttons "Stay" and "Sign out". confirmSignOut shows it in the window's dialog host.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tavimo {

class MotionClock;

// The animated face, in a square of 1.3 × size (room for the waving hand). The reduce-motion switch is
// read once, when the face is made: then it stays at t = 0 while it is shown.
class HappyFace : public QWidget {
public:
    explicit HappyFace(qreal size = 84, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    MotionClock* clock() const { return m_clock; }
    bool animated() const { return m_animated; }
    // Paints the face at loop value t into a square of side S at the painter's origin.
    static void paintFrame(QPainter& painter, qreal side, qreal t);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_size;
    bool m_animated;
    MotionClock* m_clock;
};

// The dialog's content. It answers through the dialog host (DialogHost::finish) and through `answered`.
class SignOutPanel : public QWidget {
public:
    explicit SignOutPanel(const QString& note = {}, QWidget* parent = nullptr);
    // "Thanks for using Tavimo Manager today. See you soon!", then a blank line and the note when given.
    static QString message(const QString& note);

    std::function<void(bool)> answered;
    HappyFace* face() const { return m_face; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* stayButton() const { return m_stay; }
    QPushButton* signOutButton() const { return m_signOut; }

private:
    void answer(bool signOut);

    HappyFace* m_face;
    QLabel* m_message;
    QPushButton* m_stay;
    QPushButton* m_signOut;
};

// Asks before signing out; true only when the user pressed "Sign out" (Stay, Escape, a click beside the
// dialog or any other close give false).
QCoro::Task<bool> confirmSignOut(QWidget* context, QString note = {});

}  // namespace tavimo
