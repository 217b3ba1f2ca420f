#pragma once
// What the sign-in and the forced password change share: the split page with the animated brand panel, the
// labelled input with its icon and error line, the red message box, the fading switch between forms, and
// the rule that puts a service refusal under the inputs it names.

#include "theme/tavimo_theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QLineEdit;
class QAction;
class QScrollArea;
class QVariantAnimation;
class QGridLayout;
class QVBoxLayout;

namespace tavimo {

class ApiException;
class TavimoBackdrop;
class SalonFloaters;

// The dark brand backdrop with the floating salon objects and the word mark; with `story` also the
// headline, the feature chips and the footer line of the sign-in screen.
class AuthBrandPanel : public QWidget {
public:
    explicit AuthBrandPanel(bool story, QWidget* parent = nullptr);
    bool hasStory() const { return m_story; }
    TavimoBackdrop* backdrop() const { return m_backdrop; }
    SalonFloaters* floaters() const { return m_floaters; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    bool m_story;
    TavimoBackdrop* m_backdrop = nullptr;
    QWidget* m_front = nullptr;
    SalonFloaters* m_floaters = nullptr;
    QWidget* m_column = nullptr;
};

// The page of both screens: above 980 logical pixels of width the brand panel takes 11 parts on the left
// and the form side 9 parts on the right; narrower, only the form side shows. The form side centres the
// form column, at most `formWidth` wide, and scrolls when the window is short.
class AuthSplitPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSplitWidth = 980;

    AuthSplitPage(bool story, QWidget* form, int formWidth, QWidget* parent = nullptr);
    bool narrow() const { return m_narrow; }
    AuthBrandPanel* panel() const { return m_panel; }
    QScrollArea* formSide() const { return m_side; }

signals:
    void narrowChanged(bool narrow);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AuthBrandPanel* m_panel;
    QScrollArea* m_side;
    bool m_narrow = false;
    bool m_placed = false;
};

// One input of the forms: a label over a single-line field with a leading icon, a trailing eye for hidden
// fields, and the field's error line under it. The field's accessible name is the label.
class AuthField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Text, Email, Digits, Phone, Number };

    // `icons` lists glyph names in order of preference (the first one the data folder has is drawn).
    AuthField(QString label, QString errorKey, QStringList icons, bool obscure, Kind kind, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    const QString& label() const { return m_labelText; }
    const QString& errorKey() const { return m_errorKey; }
    bool obscure() const { return m_obscure; }

    QString text() const;
    void setText(const QString& text);
    void setError(const QString& text);  // empty hides the line
    QString error() const;
    // For a hidden field: shows the typed text when true. The eye's tooltip follows.
    void setRevealed(bool revealed);
    bool revealed() const { return m_revealed; }

signals:
    void edited(const QString& text);
    void submitted();        // Enter in the field
    void revealRequested();  // the eye was pressed

protected:
    bool event(QEvent* event) override;

private:
    void refreshIcons();

    QString m_labelText;
    QString m_errorKey;
    QStringList m_icons;
    bool m_obscure;
    bool m_revealed = false;
    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_error;
    QAction* m_leading = nullptr;
    QAction* m_eye = nullptr;
};

// The form's error message: the error icon and the text in red on a light red box with rounded corners.
class AuthMessageBox : public QWidget {
public:
    explicit AuthMessageBox(QWidget* parent = nullptr);
    void setMessage(const QString& text);  // empty hides the box
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_text;
};

// Holds the current form; a new one fades in while sliding in from 4 % of its width to the right, and the
// old one fades out, over 260 ms (at once under reduce-motion). The old one takes no input meanwhile.
class AuthFormSwitcher : public QWidget {
public:
    explicit AuthFormSwitcher(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_current; }

private:
    void finishLeaving();

    QGridLayout* m_layout;
    QPointer<QWidget> m_current;
    QList<QPointer<QWidget>> m_leaving;
    QVariantAnimation* m_animation;
};

// Shows a refusal on a form: the texts under the fields whose error key the service named, in the service's
// order. Returns the message for the form: the refusal's message when it names no field, else the texts of
// the named fields that the form does not show (a refusal is never swallowed), else empty.
QString showRefusal(const ApiException& error, const QList<AuthField*>& shown);

// A label in one of the theme's text styles, optionally with a tone of the style sheet ("muted", "error").
QLabel* authText(const QString& text, TextRole role, const char* tone = nullptr, QWidget* parent = nullptr);

// The "Sign out" text button of the screens shown before a salon is open; the caller connects it.
QPushButton* authSignOut(QWidget* parent);

}  // namespace tavimo
