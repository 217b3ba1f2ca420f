#pragma once
// The strips above the page that tell about the session and the salon's status: a support session, a
// salon waiting for approval ("Check again") and a suspended salon. Each shows as long as its condition
// holds; none can be dismissed.

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace tavimo {

class ManagerState;

class ShellBanners : public QWidget {
public:
    explicit ShellBanners(ManagerState* state, QWidget* parent = nullptr);

    // The banners that apply to `state`, in their order: "support", "pending", "suspended".
    static QStringList applying(const ManagerState& state);
    QStringList shown() const { return m_shown; }

    // Builds the strips again when the set that applies changed.
    void refresh();

private:
    QWidget* banner(const QString& kind);

    QPointer<ManagerState> m_state;
    QVBoxLayout* m_layout;
    QStringList m_shown;
    bool m_built = false;
};

}  // namespace tavimo
