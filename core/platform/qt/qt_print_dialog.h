#pragma once

#include "platform/plugins.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

class QPrinter;

namespace tavimo {

// Progress and cancellation of one print job, shared by the UI thread and the worker that prints.
class PrintJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    void report(int page, int pageCount) { emit progressed(page, pageCount); }  // any thread

signals:
    void progressed(int page, int pageCount);

private:
    std::atomic<bool> m_cancelled{false};
};

// The system print dialog. For a real printer the PDF's pages are then rendered at no more than 300 dpi,
// each onto a printer page of the PDF page's own size and orientation, on a worker thread, while a panel in
// the window shows "Printing page n of m" with Cancel. When the dialog's target is a PDF file ("Print to
// file", "Save as PDF") of the whole document, the document itself is written there: its text stays text
// and a page stays a few kilobytes, where rendered pages would be pictures of hundreds.
class QtPrintDialog : public PrintDialog {
public:
    explicit QtPrintDialog(QWidget* window) : m_window(window) {}
    QCoro::Task<bool> printPdf(QString jobName, std::function<QCoro::Task<QByteArray>()> pdf) override;

    static constexpr qreal maxDpi = 300;
    // Prints the PDF onto the printer, page by page (blocking: run it off the UI thread). False when the
    // bytes are no PDF, the printer refused, or the job was cancelled (the printer's job is aborted then).
    static bool printPages(QPrinter& printer, const QByteArray& pdf, PrintJob* job = nullptr);
    // The same on a worker thread; the printer and the job must outlive the task.
    static QCoro::Task<bool> printPagesAsync(std::shared_ptr<QPrinter> printer, QByteArray pdf,
                                             std::shared_ptr<PrintJob> job);
    // True when the printer is a PDF file that takes the whole document: the bytes go there as they are.
    static bool writesPdfFile(const QPrinter& printer);
    // Writes the PDF into the printer's file, whole or not at all; false when the file cannot be written.
    static bool writePdfFile(const QPrinter& printer, const QByteArray& pdf);

private:
    QPointer<QWidget> m_window;
};

}  // namespace tavimo
