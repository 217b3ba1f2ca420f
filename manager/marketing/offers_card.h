#pragma once
// One offer on the Offers page: its name and state, the code (selectable, to copy), what it gives, when and
// for whom, how often it was used and how much it gave; share, and unless it has ended edit, pause or
// resume and end. The card only asks: the page does the calls.

#include <QColor>
#include <QFrame>
#include <QJsonObject>

namespace tavimo {

struct ThemeData;

class OfferCard : public QFrame {
    Q_OBJECT
public:
    OfferCard(QJsonObject offer, QString currency, QWidget* parent = nullptr);

    const QJsonObject& offer() const { return m_offer; }
    // The pill's colour: live green, upcoming violet, paused amber, any other state muted.
    static QColor stateColour(const QString& state, const ThemeData& theme);
    // The pill's label: the state colour, but a readable grey for the states shown in the outline colour.
    static QColor stateTextColour(const QString& state, const ThemeData& theme);
    // "Used 3× · ₹1,200 given".
    static QString usageLine(const QJsonObject& offer, const QString& currency);

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    void shareRequested(const QJsonObject& offer);
    void editRequested(const QJsonObject& offer);
    void toggleRequested(const QJsonObject& offer);
    void endRequested(const QJsonObject& offer);

private:
    QJsonObject m_offer;
};

}  // namespace tavimo
