#pragma once
// How a screen hands something to the world outside the window: a file through the save dialog, a text
// to the clipboard, a web address to the browser, a message to WhatsApp, and a new sign-in to the person
// it is for. Only http and https addresses ever leave the program; anything else is refused with a note.
//
//     if (co_await saveBytes(this, pdf, "Invoice-" + number + ".pdf", "PDF", {"pdf"})) ...
//     copyText(this, link);
//     shareOnWhatsApp(this, message, customer.value("phone").toString());

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace tavimo {

// Opens the save-file dialog with `suggestedName` and one file type (`typeLabel`, `extensions` without
// the point) and writes the bytes to the chosen file, replacing one that is there. True when saved, with
// the note "Saved " and the suggested name while `context` is still shown; false when cancelled (nothing
// else happens). A failed write throws std::runtime_error with the reason.
QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString suggestedName, QString typeLabel,
                            QStringList extensions = {QStringLiteral("csv")});

// Puts the text on the clipboard, then shows `note` while `context` is still shown.
void copyText(QWidget* context, const QString& text, const QString& note = QStringLiteral("Copied"));

// Opens a web address in the system browser. Anything that is not an http or https address (file:,
// javascript:, a bare word) is not handed on: a note says so near `context`, and the result is false.
bool openLink(QWidget* context, const QString& address);

// The WhatsApp number of a phone text: its digits only, "91" in front of exactly ten; "" when none.
QString whatsAppNumber(const QString& phone);
// The click-to-chat address for the number (none when it has no digits) with the text as its message.
QUrl whatsAppLink(const QString& text, const QString& phone = {});
// Opens WhatsApp (in the browser) with the prepared message, to the phone when one is given.
bool shareOnWhatsApp(QWidget* context, const QString& text, const QString& phone = {});

// The click-to-chat base address of the messaging service.
inline const QString whatsAppBase = QStringLiteral("https://wa.me/");

// The ready message for a new sign-in ("login", "temporaryPassword" when the person has no account yet).
QString credentialsMessage(const QJsonObject& credentials, const QString& name, const QString& businessName);

// Shows a new sign-in so it can be given to the person: the login and, when there is one, the temporary
// password (shown only here), with "Copy", "WhatsApp" (to `phone` when given) and "Done". Only "Done"
// closes it; it completes when closed. The password is not kept anywhere after that.
QCoro::Task<void> showCredentials(QWidget* context, QJsonObject credentials, QString name, QString businessName,
                                  QString phone = {});

}  // namespace tavimo
