#pragma once

#include "platform/plugins.h"

#include <QPointer>
#include <QWidget>

namespace tavimo {

// The desktop's own save and open dialogs, opened without a nested event loop.
class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* window) : m_window(window) {}
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, FileFilter filter) override;
    QCoro::Task<std::optional<QString>> openFile(QList<FileFilter> filters) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace tavimo
