#pragma once
// The token view of the walk-in dialog: the customer's token large on the brand gradient with the expected
// wait, and (when the service gave a tracking link) its QR code with the ways to send the link on.

#include "widgets/qr_code.h"

#include <QString>
#include <QWidget>
#include <optional>

class QPushButton;

namespace tavimo {

// A QR code of a text: dark modules on white with a quiet margin, in a rounded box with a thin outline.
// A text too long for a QR code draws the box empty.
class WalkInQrView : public QWidget {
public:
    explicit WalkInQrView(const QString& text, int size = 128, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    int modules() const { return m_code ? m_code->size() : 0; }
    bool dark(int x, int y) const { return m_code && x >= 0 && y >= 0 && x < m_code->size() && y < m_code->size() && m_code->module(x, y); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_size;
    std::optional<QrCode> m_code;
};

struct WalkInTicket {
    QString token;     // "—" when the service gave none
    QString name;      // the customer's
    QString phone;     // the customer's, may be empty
    QString wait;      // the wait text
    QString trackUrl;  // empty: no tracking row
    QString message;   // what "Send on WhatsApp" and "Copy" pass on
};

class WalkInTokenView : public QWidget {
public:
    explicit WalkInTokenView(const WalkInTicket& ticket, QWidget* parent = nullptr);
    QPushButton* doneButton() const { return m_done; }

private:
    QPushButton* m_done = nullptr;
};

}  // namespace tavimo
