/*
 * Notes reach a window through a single host widget, found by object name among the window's
 * direct children or created there. The free functions turn a failure into text, choose a fill and
 * post to that host. The host shows one note at a time: post() queues, showNext() takes the next
 * note and starts the timer, and the timeout calls showNext() again until the queue is empty and
 * the host hides.
 */
#include "widgets/notes.h"

#include "api/api_exception.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tavimo {
namespace {

// Shared by the hosts of all windows; a change applies from the next note shown, since the timer
// reads it on start.
int g_duration = 4000;
constexpr char kHostName[] = "tavimoNoteHost";
const QString kGenericError = QStringLiteral("Something went wrong. Please try again.");

}  // namespace

// An ApiException with an empty message also falls back to the generic text, so a note is never
// blank.
QString errorMessage(const std::exception& error) {
    if (const auto* api = dynamic_cast<const ApiException*>(&error))
        return api->message().isEmpty() ? kGenericError : api->message();
    return kGenericError;
}

QString errorMessage(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so it is caught here first.
    if (!error)
        return kGenericError;
    try {
        // Rethrowing is the way to get at the stored exception's type; the other overload then
        // picks the text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorMessage(e);
    } catch (...) {
        return kGenericError;
    }
}

void showToast(QWidget* context, const QString& text) {
    if (NoteHost* host = NoteHost::of(context))
        host->post(text, false, ThemeScope::of(context).noteFill);
}

void showError(QWidget* context, const std::exception& error) {
    if (NoteHost* host = NoteHost::of(context))
        host->post(errorMessage(error), true, QColor::fromRgba(tokens::error));
}

void showError(QWidget* context, const QString& text) {
    if (NoteHost* host = NoteHost::of(context))
        host->post(text.isEmpty() ? kGenericError : text, true, QColor::fromRgba(tokens::error));
}

void showError(QWidget* context, std::exception_ptr error) {
    if (NoteHost* host = NoteHost::of(context))
        host->post(errorMessage(error), true, QColor::fromRgba(tokens::error));
}

void clearErrorNotes(QWidget* context) {
    if (!context)
        return;
    // No host yet means no note: none is made just to be emptied.
    if (auto* host = context->window()->findChild<NoteHost*>(QString::fromLatin1(kHostName), Qt::FindDirectChildrenOnly))
        host->clearErrors();
}

NoteHost* NoteHost::of(QWidget* context) {
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    if (auto* host = window->findChild<NoteHost*>(QString::fromLatin1(kHostName), Qt::FindDirectChildrenOnly))
        return host;
    return new NoteHost(window);
}

void NoteHost::setDuration(int ms) { g_duration = qMax(1, ms); }
int NoteHost::duration() { return g_duration; }

NoteHost::NoteHost(QWidget* window) : QWidget(window), m_label(new QLabel(this)) {
    setObjectName(QString::fromLatin1(kHostName));
    // The window's dialog host keeps widgets with this property above open dialogs.
    setProperty("tavimoAboveDialogs", true);
    setAttribute(Qt::WA_TranslucentBackground);
    m_label->setObjectName(QStringLiteral("tavimoNote"));
    m_label->setWordWrap(true);
    // Message text may come from outside the program; as plain text, any markup in it is shown
    // literally.
    m_label->setTextFormat(Qt::PlainText);
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setWeight(QFont::DemiBold);
    m_label->setFont(f);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(pal);
    m_label->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NoteHost::showNext);
    window->installEventFilter(this);
    // An explicitly hidden child stays hidden when its window is shown, so the empty host does not
    // appear before the first note.
    hide();
}

void NoteHost::post(const QString& text, bool error, const QColor& fill) {
    m_queue.append({text, error, fill});
    if (!m_showing)
        showNext();
}

void NoteHost::clearErrors() {
    // Waiting errors go first, so that showNext() below can only pick a toast or hide the host.
    m_queue.removeIf([](const Note& note) { return note.error; });
    if (m_showing && m_currentError) {
        m_timer.stop();
        showNext();
    }
}

QString NoteHost::currentText() const { return m_showing ? m_label->text() : QString(); }

void NoteHost::showNext() {
    if (m_queue.isEmpty()) {
        m_showing = false;
        hide();
        return;
    }
    // The note leaves the queue as it is shown, so waiting() does not count it.
    const Note note = m_queue.takeFirst();
    m_showing = true;
    m_currentError = note.error;
    m_fill = note.fill;
    m_label->setText(note.text);
    m_label->setAccessibleName(note.text);
    setAccessibleName(note.text);
    // Placed after the text is set, because the size is measured from the label.
    place();
    show();
    raise();
    // The fill may differ from the previous note's while the geometry stays the same, so a repaint
    // is requested explicitly.
    update();
    m_timer.start(g_duration);
}

void NoteHost::place() {
    QWidget* window = parentWidget();
    if (!window)
        return;
    // At most 560 wide with 24 free on each side, but not below 120. In a window 400 wide the
    // limit is 352; a text 200 wide gives a note of 234 at x = 83.
    const int maxWidth = qMax(120, qMin(560, window->width() - 48));
    layout()->activate();
    const QFontMetrics fm(m_label->font());
    const int textWidth = fm.horizontalAdvance(m_label->text());
    // 32 is the layout's left and right margins together; the 2 extra pixels are slack on the
    // measured text width.
    const int width = qMin(maxWidth, textWidth + 32 + 2);
    const int height = qMax(48, layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width)
                                                                    : sizeHint().height());
    setGeometry((window->width() - width) / 2, window->height() - height - 24, width, height);
}

bool NoteHost::eventFilter(QObject* watched, QEvent* event) {
    // A hidden host needs no placing here, as showNext() does it before each note appears.
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_showing)
        place();
    return QWidget::eventFilter(watched, event);
}

void NoteHost::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(box, m_fill);
}

}  // namespace tavimo
