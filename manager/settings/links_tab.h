#pragma once
// The "QR codes & links" tab: the public links customers reach the salon by (one per branch, and the
// salon's own where they choose a branch), each as a card with its QR code and four actions: print the
// A4 poster, save it as a PDF, copy the link and open it.

#include "widgets/qr_code.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QFrame>
#include <QWidget>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace tavimo {

class ManagerState;

// The QR code of a link as dots on a white tile with rounded corners. The link is encoded once, and the
// tile drawn into a picture that repaints only copy (again only for another pixel ratio or outline colour).
class QrTile : public QWidget {
public:
    QrTile(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {116, 116}; }
    // How many times the tile was drawn into its picture.
    int renderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    std::optional<QrCode> m_code;
    QPixmap m_picture;
    QColor m_pictureOutline;
    int m_renders = 0;
};

class LinkCard : public QFrame {
    Q_OBJECT
public:
    LinkCard(const QString& title, const QString& caption, const QString& link, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString link() const { return m_link; }
    QCoro::Task<QByteArray> poster() const;
    QCoro::Task<void> print();
    QCoro::Task<void> savePdf();

private:
    ManagerState* m_state;
    QString m_title;
    QString m_caption;
    QString m_link;
};

class LinksTab : public QWidget {
    Q_OBJECT
public:
    explicit LinksTab(QWidget* parent = nullptr);
    QList<LinkCard*> cards() const;

private:
    void rebuild();

    ManagerState* m_state;
    QVBoxLayout* m_cards = nullptr;
};

}  // namespace tavimo
