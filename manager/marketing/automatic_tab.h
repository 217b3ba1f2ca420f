#pragma once
// The "Automatic messages" tab of the WhatsApp page: the salon's WhatsApp settings loaded once, laid out as
// the last error and the test-mode note when there are any, the sending number with its switch, the
// automatic messages and the messages sent lately. Every change is one partial PUT (save) followed by a
// reload; a refusal is shown and changes nothing on screen.

#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

namespace tavimo {

class AutomaticTab : public QWidget {
    Q_OBJECT
public:
    explicit AutomaticTab(QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }

    // PUTs the changes and, once taken, reloads; a failure is shown while the tab is there. Never throws.
    static QCoro::Task<void> save(QPointer<AutomaticTab> tab, QJsonObject changes);

private:
    QWidget* build(QWidget* parent, const QJsonObject& settings, Loader::Reload reload);

    Loader* m_loader = nullptr;
};

}  // namespace tavimo
