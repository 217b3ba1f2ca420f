#pragma once

#include "platform/plugins.h"

#include <QPointer>
#include <QWidget>

namespace tavimo {

// The system print dialog; the PDF is rendered page by page onto the chosen printer.
class QtPrintDialog : public PrintDialog {
public:
    explicit QtPrintDialog(QWidget* window) : m_window(window) {}
    QCoro::Task<bool> printPdf(QString jobName, std::function<QCoro::Task<QByteArray>()> pdf) override;

private:
    QPointer<QWidget> m_window;
};

}  // namespace tavimo
