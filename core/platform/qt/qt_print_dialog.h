#pragma once
// Qt's print dialog: built into the print library (tavimo_print, with Qt PrintSupport), which the hosts'
// LoadedPrintDialog (platform/loaded_print_dialog.h) loads the first time the user prints.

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

// The system print dialog. For a printer (or a range of pages) the document draws its pages onto it on a
// worker thread, the same painting as its PDF, so paper gets vector text at the printer's own resolution,
// while a panel in the window shows "Printing page n of m" with Cancel. When the dialog's target is a PDF
// file ("Print to file", "Save as PDF") of the whole document, the document's own PDF is written there.
class QtPrintDialog : public PrintDialog {
public:
    explicit QtPrintDialog(QWidget* window) : m_window(window) {}
    QCoro::Task<bool> print(QString jobName, PrintableSource document) override;

    // Draws the document onto the printer on a worker thread; false when it was refused or cancelled (the
    // printer's job is aborted then).
    static QCoro::Task<bool> printAsync(std::shared_ptr<QPrinter> printer,
                                        std::shared_ptr<const PrintableDocument> document,
                                        std::shared_ptr<PrintJob> job);
    // The document's PDF, made on a worker thread.
    static QCoro::Task<QByteArray> pdfAsync(std::shared_ptr<const PrintableDocument> document);
    // True when the printer is a PDF file that takes the whole document: the bytes go there as they are.
    static bool writesPdfFile(const QPrinter& printer);
    // Writes the PDF into the printer's file, whole or not at all; false when the file cannot be written.
    static bool writePdfFile(const QPrinter& printer, const QByteArray& pdf);

private:
    QPointer<QWidget> m_window;
};

}  // namespace tavimo
