#include "qt_print_dialog.h"

#include "platform/off_thread.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavimo {
namespace {

// A card over the window while the pages go to the printer. A plain child widget (no window of its own,
// no event loop): it takes the input to the window so nothing else starts meanwhile, and Cancel stops the
// job between two pages.
class PrintProgressPanel : public QWidget {
public:
    PrintProgressPanel(QWidget* window, std::shared_ptr<PrintJob> job) : QWidget(window), m_job(std::move(job)) {
        setObjectName(QStringLiteral("printProgress"));
        setAttribute(Qt::WA_NoMousePropagation);
        m_card = new QWidget(this);
        m_card->setObjectName(QStringLiteral("printProgressCard"));
        m_card->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(m_card);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(12);
        m_text = new QLabel(QStringLiteral("Printing…"), m_card);
        m_text->setObjectName(QStringLiteral("printProgressText"));
        m_bar = new QProgressBar(m_card);
        m_bar->setAccessibleName(QStringLiteral("Printing progress"));
        m_bar->setTextVisible(false);
        m_bar->setRange(0, 0);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        m_cancel = new QPushButton(QStringLiteral("Cancel"), m_card);
        m_cancel->setAccessibleName(QStringLiteral("Cancel printing"));
        buttons->addWidget(m_cancel);
        column->addWidget(m_text);
        column->addWidget(m_bar);
        column->addLayout(buttons);
        m_card->setFixedWidth(340);
        QObject::connect(m_cancel, &QPushButton::clicked, this, [this] {
            m_job->cancel();
            m_cancel->setEnabled(false);
            m_text->setText(QStringLiteral("Cancelling…"));
        });
        QObject::connect(m_job.get(), &PrintJob::progressed, this, [this](int page, int count) {
            if (m_job->cancelled())
                return;
            m_text->setText(QStringLiteral("Printing page %1 of %2").arg(page).arg(count));
            m_bar->setRange(0, count);
            m_bar->setValue(page);
        });
        window->installEventFilter(this);
        follow();
        show();
        raise();
        m_cancel->setFocus();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            follow();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor scrim = palette().color(QPalette::Shadow);
        scrim.setAlphaF(0.35);
        p.fillRect(rect(), scrim);
    }

private:
    void follow() {
        setGeometry(parentWidget()->rect());
        m_card->adjustSize();
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }

    std::shared_ptr<PrintJob> m_job;
    QWidget* m_card;
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
};

}  // namespace

QCoro::Task<bool> QtPrintDialog::printAsync(std::shared_ptr<QPrinter> printer,
                                            std::shared_ptr<const PrintableDocument> document,
                                            std::shared_ptr<PrintJob> job) {
    // A named future: GCC 12 destroys a temporary's captures twice when it is made inside the co_await
    // expression itself.
    QFuture<bool> future = QtConcurrent::run([printer, document, job] {
        // The document's own margins are the paper's: the whole page is drawn on.
        printer->setFullPage(true);
        const bool printed = document->print(*printer, [job](int page, int count) {
            if (job->cancelled())
                return false;
            job->report(page, count);
            return true;
        });
        if (!printed && job->cancelled())
            printer->abort();
        return printed;
    });
    co_return co_await future;
}

QCoro::Task<QByteArray> QtPrintDialog::pdfAsync(std::shared_ptr<const PrintableDocument> document) {
    auto making = offThread([document] { return document->pdf(); });
    co_return co_await std::move(making);
}

bool QtPrintDialog::writesPdfFile(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
           printer.printRange() == QPrinter::AllPages;
}

bool QtPrintDialog::writePdfFile(const QPrinter& printer, const QByteArray& pdf) {
    if (!pdf.startsWith("%PDF-"))
        return false;
    QSaveFile file(printer.outputFileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(pdf) == pdf.size() && file.commit();
}

QCoro::Task<bool> QtPrintDialog::print(QString jobName, PrintableSource document) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    auto* dialog = new QPrintDialog(printer.get(), m_window);
    QPointer<QPrintDialog> alive(dialog);
    // The dialog opens once this coroutine waits for its answer: where the system dialog is modal (Windows),
    // open() returns only after `finished` was sent, which a wait begun after it would never hear.
    QTimer::singleShot(0, dialog, [dialog] { dialog->open(); });
    const int result = co_await qCoro(dialog, &QPrintDialog::finished);
    if (alive)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;

    const std::shared_ptr<const PrintableDocument> printable = co_await document();
    if (!printable)
        co_return false;
    // A PDF file of it all takes the document's own file; a printer or a range of pages gets the pages drawn.
    if (writesPdfFile(*printer)) {
        const QByteArray bytes = co_await pdfAsync(printable);
        co_return writePdfFile(*printer, bytes);
    }
    auto job = std::make_shared<PrintJob>();
    QPointer<QWidget> panel;
    if (m_window)
        panel = new PrintProgressPanel(m_window->window(), job);
    const bool printed = co_await printAsync(printer, printable, job);
    if (panel)
        panel->deleteLater();
    co_return printed;
}

}  // namespace tavimo
