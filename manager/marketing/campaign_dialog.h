#pragma once
// The new-campaign dialog: its name, the audience (segment, days or tag, this branch only) with the live
// count of who gets it, the approved template and its variables, and now or a chosen time. Sending asks
// first with the count of the audience as it stands, previewing again when it changed since the last
// count; each press of the button carries its own request key.

#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <variant>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavimo {

class DialogFrame;
class FormDropDown;
class FormField;
class ManagerState;

class CampaignDialog : public QWidget {
    Q_OBJECT
public:
    explicit CampaignDialog(QWidget* parent = nullptr);

    // Shows the dialog (560 px); true once a campaign was made.
    static QCoro::Task<bool> open(QWidget* context);

    // {"segment", "days" (recent, inactive: the text as a whole number, else 60), "tag" (tag: trimmed),
    // "branchId" (only for this branch)}.
    static QJsonObject audience(const QString& segment, const QString& daysText, const QString& tagText,
                                std::optional<qint64> branchId);
    // The {{2}} and {{3}} texts, trimmed and without empty ones; a {{3}} without a {{2}} would take its
    // place, so it gives the text saying so instead.
    static std::variant<QJsonArray, QString> params(const QString& second, const QString& third);
    // "120 customers will get it (Asha, Ravi, Meera…). 40 customers have not agreed to offers and are left out."
    static QString previewText(const QJsonObject& preview);
    // The confirmation's message for a count (none: "Your customers …").
    static QString confirmText(std::optional<qint64> recipients);

    static const QList<std::pair<QString, QString>>& segments();

    const std::optional<QJsonObject>& preview() const { return m_preview; }
    const std::optional<QDateTime>& sendAt() const { return m_sendAt; }

private:
    QJsonObject currentAudience() const;
    void refresh();
    // Asks the service to count the audience as it stands now and keeps the answer (only the latest
    // question's answer is kept). False when it failed.
    QCoro::Task<bool> runPreview();
    QCoro::Task<void> schedule();
    QCoro::Task<void> send();

    QPointer<ManagerState> m_state;
    DialogFrame* m_frame = nullptr;
    FormField* m_name = nullptr;
    FormDropDown* m_segment = nullptr;
    FormField* m_days = nullptr;
    FormField* m_tag = nullptr;
    QCheckBox* m_branchOnly = nullptr;
    QLabel* m_previewBox = nullptr;
    FormField* m_template = nullptr;
    FormField* m_second = nullptr;
    FormField* m_third = nullptr;
    QLabel* m_when = nullptr;
    QPushButton* m_sendNow = nullptr;
    QPushButton* m_send = nullptr;
    std::optional<QJsonObject> m_preview;
    QJsonObject m_previewed; // the audience m_preview counted
    std::optional<QDateTime> m_sendAt;
    quint64 m_previewAsked = 0;
    bool m_busy = false;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>(); // kept while a press has no clear outcome
};

}  // namespace tavimo
