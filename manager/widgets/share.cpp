/*
 * Carries files, text, links and new sign-ins out of the program, and tells the user the outcome
 * with a toast or a dialog. The two coroutines suspend while a dialog is open, so they take their
 * data by value. WhatsApp messages run through a chain: whatsAppNumber cleans the phone,
 * whatsAppLink builds the address, and shareOnWhatsApp passes it to openLink, which checks it
 * before the opener gets it. showCredentials builds one message with credentialsMessage and uses
 * it for both its copy and its WhatsApp button.
 */
#include "manager/widgets/share.h"

#include "manager/widgets/form_dialogs.h"
#include "platform/plugins.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/salon_art.h"
#include "widgets/paint_util.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QVBoxLayout>
#include <stdexcept>

namespace tavimo {

QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString suggestedName, QString typeLabel,
                            QStringList extensions) {
    // The widget can be destroyed while the save dialog is open; the QPointer then reads as null
    // instead of dangling.
    QPointer<QWidget> caller(context);
    // A named filter: GCC 12 destroys a braced temporary inside a co_await twice.
    FileFilter filter{typeLabel, extensions};
    const std::optional<QString> path = co_await Plugins::fileDialogs().saveFile(suggestedName, std::move(filter));
    // No path and an empty path both count as cancelled.
    if (!path || path->isEmpty())
        co_return false;

    // Written beside the target and moved over it at the end, so a failed write never leaves half a file
    // in place of the one that was there.
    QSaveFile file(*path);
    // In a folder where no temporary file can be created, QSaveFile then opens the target itself
    // instead of failing.
    file.setDirectWriteFallback(true);
    // The order matters: commit runs only after the file has opened and taken all the bytes, so a
    // short write never gets that far.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Read before cancelWriting, which sets an error text of its own and would hide the real
        // reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(
            QStringLiteral("Could not save %1: %2").arg(QFileInfo(*path).fileName(), reason).toStdString());
    }
    // A caller that has gone only loses the note; the file is saved and the result is still true.
    if (caller)
        showToast(caller, QStringLiteral("Saved ") + suggestedName);
    co_return true;
}

void copyText(QWidget* context, const QString& text, const QString& note) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (context)
        showToast(context, note);
}

// Spaces around the address are trimmed first, and strict parsing makes a malformed address
// invalid instead of repairing it. True means the address was handed to the opener, not that a
// page opened. A null context only drops the note.
bool openLink(QWidget* context, const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isWebAddress(url)) {
        if (context)
            showToast(context, QStringLiteral("This link cannot be opened: only web addresses (http or https) are allowed."));
        return false;
    }
    Plugins::urlOpener().open(url);  // the browser's answer is not awaited
    return true;
}

// "12345 67890" has ten digits and becomes "911234567890"; "+91 12345 67890" already has twelve
// and gives the same result. Any other length passes without a prefix, and text without digits
// gives an empty string.
QString whatsAppNumber(const QString& phone) {
    QString digits;
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    if (digits.size() == 10)
        digits.prepend(QStringLiteral("91"));
    return digits;
}

QUrl whatsAppLink(const QString& text, const QString& phone) {
    const QString address = whatsAppBase + whatsAppNumber(phone) + QStringLiteral("?text=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(text));
    return QUrl(address, QUrl::StrictMode);
}

bool shareOnWhatsApp(QWidget* context, const QString& text, const QString& phone) {
    // openLink parses the string again in strict mode, so it must stay fully encoded; the default
    // form turns %20 back into spaces, which that parse refuses.
    return openLink(context, whatsAppLink(text, phone).toString(QUrl::FullyEncoded));
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// Empty when the value is missing or is not a string. Callers take empty to mean that the person
// already has an account and keeps their own password.
QString temporaryPassword(const QJsonObject& credentials) {
    const QJsonValue value = credentials.value(QStringLiteral("temporaryPassword"));
    return value.isString() ? value.toString() : QString();
}

// The rounded box with the sign-in, on the container colour.
class CredentialBox : public QWidget {
public:
    explicit CredentialBox(QWidget* parent) : QWidget(parent) {
        column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(4);
    }

    void addEntry(const QString& caption, const QString& value, const QString& objectName, bool secret) {
        // The extra gap goes between entries only, so the first one starts at the box's margin.
        if (column->count() > 0)
            column->addSpacing(10);
        auto* top = new QLabel(caption, this);
        top->setFont(ThemeData::font(TextRole::LabelMedium));
        top->setProperty("tone", QStringLiteral("muted"));
        column->addWidget(top);
        auto* text = new QLabel(value, this);
        text->setObjectName(objectName);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setWordWrap(true);
        text->setAccessibleName(caption);
        if (secret) {
            QFont mono(QStringLiteral("Consolas"));
            // Where Consolas is not installed, the hint asks for another fixed-pitch font.
            mono.setStyleHint(QFont::Monospace);
            mono.setPixelSize(18);
            mono.setWeight(QFont::DemiBold);
            mono.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
            text->setFont(mono);
        } else {
            text->setFont(ThemeData::font(TextRole::TitleMedium));
        }
        column->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The theme is looked up at each paint, not stored, so a repaint uses the colours in force
        // at that moment.
        const ThemeData& theme = ThemeScope::of(this);
        paint::fillRounded(this, theme.colors.surfaceContainer, theme.radii.box);
    }

private:
    QVBoxLayout* column = nullptr;
};

}  // namespace

// The password alone selects the text: without one, the message points to the existing account and
// leaves out the first-time steps.
QString credentialsMessage(const QJsonObject& credentials, const QString& name, const QString& businessName) {
    const QString login = credentials.value(QStringLiteral("login")).toString();
    const QString password = temporaryPassword(credentials);
    if (password.isEmpty())
        return name + QStringLiteral(", you have been added to ") + businessName +
               QStringLiteral(" on Tavimo. Sign in with ") + login + QStringLiteral(" and your existing Tavimo password.");
    return QStringLiteral("Hello ") + name + QStringLiteral(", your Tavimo sign-in for ") + businessName +
           QStringLiteral(":\nSign in with: ") + login + QStringLiteral("\nTemporary password: ") + password +
           QStringLiteral("\nUse Tavimo Manager at the salon, or the Tavimo app (Staff mode). You will choose your "
                          "own password the first time.");
}

QCoro::Task<void> showCredentials(QWidget* context, QJsonObject credentials, QString name, QString businessName,
                                  QString phone) {
    // With no widget to show the dialog over, the task completes at once and nothing is displayed.
    if (!context)
        co_return;
    const QString password = temporaryPassword(credentials);
    const bool hasPassword = !password.isEmpty();
    const QString title = hasPassword ? QStringLiteral("Sign-in for ") + name : name + QStringLiteral(" can sign in");

    auto* frame = new DialogFrame(title, context);
    frame->setObjectName(QStringLiteral("credentialsDialog"));
    auto* header = new QWidget(frame);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(12);
    headerColumn->addWidget(new SalonObjectView(SalonObject::Sparkle, 40, QColor::fromRgba(0xFFE8205E), false, header),
                            0, Qt::AlignLeft);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setFont(ThemeData::font(TextRole::TitleLarge));
    titleLabel->setWordWrap(true);
    headerColumn->addWidget(titleLabel);
    frame->setHeader(header);

    QString note = hasPassword ? QStringLiteral("Give these details to ") + name +
                                     QStringLiteral(". The password is shown only now; they choose their own at the first sign-in.")
                               : QStringLiteral("This email already has a Tavimo account, so it keeps its own password.");
    // The email remark is added only along with a password, even if "emailed" is set without one.
    if (hasPassword && credentials.value(QStringLiteral("emailed")).toBool())
        note += QStringLiteral(" It was also emailed.");
    auto* text = new QLabel(note, frame);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setFont(ThemeData::font(TextRole::BodyMedium));
    text->setProperty("tone", QStringLiteral("muted"));
    frame->body()->addWidget(text);

    auto* box = new CredentialBox(frame);
    box->addEntry(QStringLiteral("Sign in with"), credentials.value(QStringLiteral("login")).toString(),
                  QStringLiteral("login"), false);
    if (hasPassword)
        box->addEntry(QStringLiteral("Temporary password"), password, QStringLiteral("temporaryPassword"), true);
    frame->body()->addWidget(box);

    const ThemeData& theme = ThemeScope::of(context);
    auto* copy = new QPushButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copy"));
    copy->setProperty("variant", QStringLiteral("outlined"));
    copy->setIcon(Icons::icon(QStringLiteral("content_copy"), theme.colors.primary, 18));
    auto* whatsApp = new QPushButton(QStringLiteral("WhatsApp"));
    whatsApp->setObjectName(QStringLiteral("whatsApp"));
    whatsApp->setProperty("variant", QStringLiteral("outlined"));
    whatsApp->setIcon(Icons::icon(QStringLiteral("chat"), theme.colors.primary, 18));
    frame->addLeading(copy);
    frame->addLeading(whatsApp);
    QPushButton* done = frame->addButton(QStringLiteral("Done"), DialogFrame::Role::Confirm);
    done->setObjectName(QStringLiteral("done"));

    // The message (with the password) lives only in these handlers, which go with the dialog.
    const QString message = credentialsMessage(credentials, name, businessName);
    // Neither this handler nor the WhatsApp one finishes the dialog, so both can be used,
    // repeatedly, before Done. With frame as the context object, the connections end when it is
    // destroyed.
    QObject::connect(copy, &QPushButton::clicked, frame, [frame, message] { copyText(frame, message); });
    QObject::connect(whatsApp, &QPushButton::clicked, frame,
                     [frame, message, phone] { shareOnWhatsApp(frame, message, phone); });
    // Finishing the frame is what lets the co_await at the end resume.
    QObject::connect(done, &QPushButton::clicked, frame, [frame] { DialogHost::finish(frame, true); });

    credentials = {};
    // Escape and clicks outside are turned off so that a stray key or click cannot dismiss a
    // password that is shown only once.
    DialogOptions dialog{.escapeCloses = false, .scrimCloses = false, .width = 460, .title = title};
    co_await showDialog<bool>(context, frame, std::move(dialog));
}

}  // namespace tavimo
