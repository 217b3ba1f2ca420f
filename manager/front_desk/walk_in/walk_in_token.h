#pragma once
// The token view of the walk-in dialog: the customer's token large on the brand gradient with the expected
// wait, and (when the service gave a tracking link) its QR code with the ways to send the link on.

#include <QString>
#include <QWidget>

class QPushButton;

namespace tavimo {

// A QR code of a text: dark modules on white with a quiet margin, in a rounded box with a thin outline.
// A text too long for a QR code draws the box empty.
class WalkInQrView : public QWidget {
public:
    explicit WalkInQrView(const QString& text, int size = 128, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    int modules() const { return m_modules.isEmpty() ? 0 : int(m_modules.size()); }
    bool dark(int x, int y) const { return m_modules.value(y).value(x); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_size;
    QList<QList<bool>> m_modules;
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
