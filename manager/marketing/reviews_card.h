#pragma once
// One review on the Reviews page: its stars, who wrote it (and about whom), its state, whether it was
// reported, its date, title and text, the salon's public reply and, for people who may answer, "Reply"
// (or "Edit reply") and "Report to Pendrix Labs".

#include <QFrame>
#include <QJsonObject>
#include <QString>

namespace tavimo {

class ReviewCard : public QFrame {
    Q_OBJECT
public:
    ReviewCard(QJsonObject review, bool canRespond, QWidget* parent = nullptr);

    const QJsonObject& review() const { return m_review; }
    // "Ananya Reddy · with Neha Kapoor", or the name alone.
    static QString nameLine(const QJsonObject& review);
    // The grey label of a review that is not "published" ("under_review" → "Under review"); empty for one
    // that is.
    static QString statusLabel(const QJsonObject& review);
    // How many of the five stars are filled (the rating, kept within 0 to 5).
    static int filledStars(const QJsonObject& review);

    static constexpr int starSize = 20;

signals:
    void replyRequested(const QJsonObject& review);
    void reportRequested(const QJsonObject& review);

private:
    QJsonObject m_review;
};

}  // namespace tavimo
