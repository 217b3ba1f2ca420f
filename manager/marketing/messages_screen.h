#pragma once
// The "WhatsApp messages" page: the automatic messages tab (settings, sending number, automatic messages,
// recently sent) and, for those who may send them, the campaigns tab. A tab that is left is dropped; one
// shown again loads afresh.

#include <QWidget>

namespace tavimo {

class PageScaffold;
class SegmentedChoice;

class MessagesScreen : public QWidget {
    Q_OBJECT
public:
    explicit MessagesScreen(QWidget* parent = nullptr);

    QString tab() const { return m_tab; }
    SegmentedChoice* tabs() const { return m_tabs; }

private:
    void setTab(const QString& tab);

    PageScaffold* m_page = nullptr;
    SegmentedChoice* m_tabs = nullptr;
    QString m_tab = QStringLiteral("auto");
};

}  // namespace tavimo
