#pragma once
// A wrapping box of choice chips (see choice_chip.h) for the things of one kind that a form lets the user
// pick, kept in step with the list of picked ids. The form hands it the records to offer whenever they
// arrive or change; each shows its "name" and stands for its "id".
//
//     m_services = new ChoiceChips(&m_chosen, QStringLiteral("serviceChip"), 620, this);
//     body->addWidget(m_services);
//     ...
//     m_services->setChoices(services);   // after the load; {} empties the box

#include <QJsonObject>
#include <QList>
#include <QWidget>

namespace tavimo {

class FlowLayout;

class ChoiceChips : public QWidget {
public:
    // `preferredWidth` is the form's content width, so the first size already fits the rows. The list must
    // outlive the box (a member of its dialog).
    ChoiceChips(QList<qint64>* chosen, QString chipName, int preferredWidth, QWidget* parent);

    // Shows one chip for each record, in order, in place of the chips shown.
    void setChoices(const QList<QJsonObject>& records);
    FlowLayout* flow() const { return m_flow; }

private:
    QList<qint64>* m_chosen;
    QString m_chipName;
    FlowLayout* m_flow;
};

}  // namespace tavimo
