/*
 * Builds a review as a column of child widgets, from top to bottom: a line of stars, name, labels
 * and date, then title, text, reply box and action buttons where they apply. The constructor does
 * the whole layout from one record, and the static helpers work out the name line, status label
 * and star count it shows. The card has no setter for its review, so a changed review needs a new
 * card. Its two buttons just emit signals carrying the stored record and leave the work to the
 * receiver.
 */
#include "manager/marketing/reviews_card.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/widgets/tint_box.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/status_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QLabel* plainLabel(const QString& text, TextRole role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Review texts and names are written by people. QLabel's default format would guess from the
    // content and could render something like "<b>" as markup; plain text shows it as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeData::font(role));
    return label;
}

}  // namespace

QString ReviewCard::nameLine(const QJsonObject& review) {
    QString line = json::text(review.value(QLatin1String("customerName")));
    const QJsonValue employee = review.value(QLatin1String("employeeName"));
    // A review about no one in particular has null or no employee here, and the line stays the
    // customer's name alone.
    if (!employee.isNull() && !employee.isUndefined())
        line += QStringLiteral(" \u00B7 with ") + json::text(employee);
    return line;
}

QString ReviewCard::statusLabel(const QJsonObject& review) {
    const QString status = json::text(review.value(QLatin1String("status")));
    // The empty string is the signal for "no label": the constructor tests for it and then makes
    // no pill.
    return status == QLatin1String("published") ? QString() : Fmt::label(status);
}

int ReviewCard::filledStars(const QJsonObject& review) {
    // The rating is limited while still a 64-bit number, before the cast to int, so a huge value
    // can't wrap round. A rating of 7 gives 5 stars, -1 gives 0, and so does a missing one.
    return int(qBound(qint64(0), json::id(review.value(QLatin1String("rating"))).value_or(0), qint64(5)));
}

// The record is moved into m_review first, and everything below reads the member. The parameter is
// empty of use after that.
ReviewCard::ReviewCard(QJsonObject review, bool canRespond, QWidget* parent)
    : QFrame(parent), m_review(std::move(review)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("review-") + QString::number(json::id(m_review.value(QLatin1String("id"))).value_or(0)));
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    // No automatic spacing: each optional part adds its own gap just before itself, so a missing
    // title or reply leaves no hole in the card.
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    const int filled = filledStars(m_review);
    auto* stars = new QWidget(this);
    stars->setObjectName(QStringLiteral("stars"));
    // The stars are pictures without text, so the row as a whole carries the rating in words, for
    // example "3 of 5 stars".
    stars->setAccessibleName(QString::number(filled) + QStringLiteral(" of 5 stars"));
    auto* starRow = new QHBoxLayout(stars);
    starRow->setContentsMargins(0, 0, 0, 0);
    starRow->setSpacing(0);
    // Counted from 1 so that n compares directly with the rating: with 3 filled, stars 1 to 3 are
    // solid and 4 and 5 are outlines.
    for (int n = 1; n <= 5; ++n) {
        auto* star = new QLabel(stars);
        star->setObjectName(n <= filled ? QStringLiteral("starFilled") : QStringLiteral("starOutlined"));
        // The screen's pixel ratio is passed on so that the picture has enough pixels on a
        // high-density display.
        star->setPixmap(Icons::pixmap(QStringLiteral("star"), QColor::fromRgba(tokens::orange), starSize, n <= filled,
                                      devicePixelRatioF()));
        star->setFixedSize(starSize, starSize);
        starRow->addWidget(star);
    }
    top->addWidget(stars);
    top->addSpacing(8);
    auto* name = plainLabel(nameLine(m_review), TextRole::LabelLarge, this);
    name->setObjectName(QStringLiteral("reviewName"));
    top->addWidget(name);
    // The stretch takes the free width, which keeps the name beside the stars and pushes labels
    // and date to the right edge.
    top->addStretch(1);
    if (const QString status = statusLabel(m_review); !status.isEmpty()) {
        auto* pill = new StatusPill(status, QColor::fromRgba(tokens::neutral), {}, this);
        pill->setObjectName(QStringLiteral("reviewStatus"));
        top->addWidget(pill);
        top->addSpacing(6);
    }
    // A missing or unreadable number of reports counts as 0 and shows no label. The label says
    // that there are reports, not how many.
    if (json::id(m_review.value(QLatin1String("reports"))).value_or(0) > 0) {
        auto* reported = new StatusPill(QStringLiteral("Reported"), QColor::fromRgba(tokens::warning), {}, this);
        reported->setObjectName(QStringLiteral("reported"));
        top->addWidget(reported);
    }
    top->addSpacing(8);
    auto* date = plainLabel(Fmt::date(m_review.value(QLatin1String("createdAt"))), TextRole::BodySmall, this);
    date->setObjectName(QStringLiteral("reviewDate"));
    date->setProperty("tone", QStringLiteral("muted"));
    top->addWidget(date);
    column->addLayout(top);

    // Null and missing both mean no title. An empty string is still a title here and gets its gap
    // and label; the same holds for the text and the reply below.
    if (const QJsonValue title = m_review.value(QLatin1String("title")); !title.isNull() && !title.isUndefined()) {
        column->addSpacing(6);
        auto* label = plainLabel(json::text(title), TextRole::TitleSmall, this);
        label->setObjectName(QStringLiteral("reviewTitle"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    if (const QJsonValue body = m_review.value(QLatin1String("body")); !body.isNull() && !body.isUndefined()) {
        column->addSpacing(2);
        auto* label = plainLabel(json::text(body), TextRole::BodyMedium, this);
        label->setObjectName(QStringLiteral("reviewBody"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    const QJsonValue reply = m_review.value(QLatin1String("reply"));
    // Decides two things: whether the reply box is built, and whether the button further down says
    // "Edit reply" or "Reply".
    const bool replied = !reply.isNull() && !reply.isUndefined();
    if (replied) {
        column->addSpacing(8);
        auto* box = new TintBox(theme.colors.primaryContainer, this, 12);
        box->setObjectName(QStringLiteral("replyBox"));
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(12, 12, 12, 12);
        auto* text = plainLabel(QStringLiteral("Your reply: ") + json::text(reply), TextRole::BodyMedium, box);
        text->setObjectName(QStringLiteral("replyText"));
        text->setWordWrap(true);
        // QLabel draws its text in the WindowText colour. palette() gives read-only access, so a
        // copy is changed and set back; this gives the reply the text colour that goes with the
        // box's fill.
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, theme.colors.onPrimaryContainer);
        text->setPalette(palette);
        inside->addWidget(text);
        column->addWidget(box);
    }
    if (canRespond) {
        column->addSpacing(4);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(4);
        // Captures by reference, which is fine because it is called within this constructor and
        // not kept. It adds the button to the row itself, so the order of the calls is the order
        // on screen.
        auto button = [&](const QString& text, const QString& icon, const QString& objectName) {
            auto* b = new QPushButton(text, this);
            b->setObjectName(objectName);
            b->setProperty("variant", QStringLiteral("text"));
            b->setIcon(Icons::icon(icon, theme.colors.primary, 18));
            b->setIconSize(QSize(18, 18));
            actions->addWidget(b);
            return b;
        };
        // The slot reads m_review when the button is clicked, so the signal passes a reference to
        // the card's own member. A receiver that keeps the review beyond the card's life needs a
        // copy.
        connect(button(replied ? QStringLiteral("Edit reply") : QStringLiteral("Reply"), QStringLiteral("reply"),
                       QStringLiteral("replyButton")),
                &QPushButton::clicked, this, [this] { emit replyRequested(m_review); });
        connect(button(QStringLiteral("Report to Pendrix Labs"), QStringLiteral("flag"), QStringLiteral("reportButton")),
                &QPushButton::clicked, this, [this] { emit reportRequested(m_review); });
        // Keeps the buttons at the left at their natural width.
        actions->addStretch(1);
        column->addLayout(actions);
    }
}

}  // namespace tavimo
