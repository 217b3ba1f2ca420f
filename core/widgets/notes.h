#pragma once
// Short notes at the foot of the window: showToast confirms a success, showError reports a failure on red.
// Each note stays 4 s; notes posted meanwhile wait their turn and follow one after another.
//
//     try { co_await api.post(...); showToast(this, "Saved"); }
//     catch (...) { showError(this, std::current_exception()); }

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <exception>

class QLabel;

namespace tavimo {

void showToast(QWidget* context, const QString& text);
// The ApiException's message, or "Something went wrong. Please try again." for any other failure.
void showError(QWidget* context, std::exception_ptr error);
void showError(QWidget* context, const std::exception& error);
// A failure in the caller's own words (a draft that could not be kept, say).
void showError(QWidget* context, const QString& text);

// Takes back the red notes of the window holding `context`, the one showing and those waiting: a Save that
// succeeded after failing leaves no note saying it failed.
void clearErrorNotes(QWidget* context);

QString errorMessage(std::exception_ptr error);
QString errorMessage(const std::exception& error);

// The overlay that shows the notes of one window; made on first use as a child of the window.
class NoteHost : public QWidget {
public:
    // The host of the window holding `context`; null for null.
    static NoteHost* of(QWidget* context);
    // How long each note stays (4000 ms; tests shorten it).
    static void setDuration(int ms);
    static int duration();

    void post(const QString& text, bool error, const QColor& fill);
    void clearErrors();

    QString currentText() const;  // empty when no note shows
    bool currentIsError() const { return m_currentError; }
    int waiting() const { return int(m_queue.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    explicit NoteHost(QWidget* window);
    void showNext();
    void place();

    struct Note {
        QString text;
        bool error;
        QColor fill;
    };
    QList<Note> m_queue;
    QLabel* m_label;
    QColor m_fill;
    bool m_currentError = false;
    bool m_showing = false;
    QTimer m_timer;
};

}  // namespace tavimo
