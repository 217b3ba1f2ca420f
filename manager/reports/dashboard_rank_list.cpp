/*
 * Builds a ranking card once, in its constructor: each row goes into the column of a body widget,
 * which a Section then wraps under the title. The entries are not kept and nothing updates the
 * rows later, so new figures need a new RankList.
 */
#include "manager/reports/dashboard_rank_list.h"

#include "theme/theme_scope.h"
#include "widgets/section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavimo {

RankList::RankList(const QString& title, const QList<DashboardRank>& entries, const QString& unit, QWidget* parent)
    : QWidget(parent) {
    setObjectName(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (entries.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Nothing yet in this period."));
        none->setProperty("tone", QStringLiteral("muted"));
        column->addWidget(none);
    }
    // mid() stops at the list's end, so 2 entries give 2 rows and 9 give 6. An empty list skips
    // the loop and leaves m_shown at 0.
    for (const DashboardRank& entry : entries.mid(0, most)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(entry.name);
        // The name is data: without this, a name holding markup would be drawn as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setFont(ThemeData::font(TextRole::TitleSmall));
        // An ignored width keeps a long name from widening the card; the label takes what the row
        // leaves it.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* second = new QLabel(QString::number(entry.number) + unit);
        second->setProperty("tone", QStringLiteral("muted"));
        second->setFont(ThemeData::font(TextRole::BodySmall));
        texts->addWidget(name);
        texts->addWidget(second);
        row->addLayout(texts, 1);
        if (entry.revenue) {
            auto* amount = new QLabel(entry.revenue->format());
            QFont font = ThemeData::font(TextRole::BodyMedium);
            font.setWeight(QFont::DemiBold);
            amount->setFont(font);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(amount);
        }
        column->addLayout(row);
        ++m_shown;
    }
    column->addStretch(1);
    outer->addWidget(new Section(title, body));
}

}  // namespace tavimo
