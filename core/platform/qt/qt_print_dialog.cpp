#include "qt_print_dialog.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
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

// The printer page for a PDF page: its own size (matched to a standard size where it is one) and
// orientation, no margins, so the PDF's own margins are the paper's.
void usePageOf(QPrinter& printer, QSizeF points) {
    const QSizeF upright(qMin(points.width(), points.height()), qMax(points.width(), points.height()));
    const auto orientation = points.width() > points.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    const QPageLayout layout(QPageSize(upright, QPageSize::Point), orientation, QMarginsF(0, 0, 0, 0));
    if (!printer.setPageLayout(layout))
        printer.setPageOrientation(orientation);  // the printer keeps its paper; at least turn it
}

}  // namespace

bool QtPrintDialog::printPages(QPrinter& printer, const QByteArray& pdf, PrintJob* job) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const int pages = document.pageCount();
    if (document.status() != QPdfDocument::Status::Ready || pages == 0)
        return false;

    printer.setFullPage(true);
    usePageOf(printer, document.pagePointSize(0));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const qreal dpi = qMin<qreal>(maxDpi, printer.resolution());
    for (int i = 0; i < pages; ++i) {
        if (job && job->cancelled()) {
            printer.abort();
            painter.end();
            return false;
        }
        const QSizeF points = document.pagePointSize(i);
        if (i > 0) {
            usePageOf(printer, points);
            if (!printer.newPage()) {
                painter.end();
                return false;
            }
        }
        // The page at most 300 dpi (an A4 page is then about 35 MB, not the 0.5 GB of the printer's own
        // resolution), drawn over the whole paper; only a paper of another shape leaves a border.
        const QSize pixels = (points * dpi / 72.0).toSize();
        QImage page(pixels, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            const QImage rendered = document.render(i, pixels);
            QPainter onPaper(&page);
            onPaper.drawImage(0, 0, rendered);
        }
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QSizeF fitted = points.scaled(paper.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((paper.width() - fitted.width()) / 2, (paper.height() - fitted.height()) / 2),
                            fitted);
        painter.drawImage(target, page);
        if (job)
            job->report(i + 1, pages);
    }
    return painter.end();
}

QCoro::Task<bool> QtPrintDialog::printPagesAsync(std::shared_ptr<QPrinter> printer, QByteArray pdf,
                                                 std::shared_ptr<PrintJob> job) {
    // The future is a named local: GCC 12 destroys a temporary's captures twice when it is made inside the
    // co_await expression itself.
    QFuture<bool> future = QtConcurrent::run([printer, pdf, job] { return printPages(*printer, pdf, job.get()); });
    co_return co_await future;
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

QCoro::Task<bool> QtPrintDialog::printPdf(QString jobName, std::function<QCoro::Task<QByteArray>()> pdf) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    auto* dialog = new QPrintDialog(printer.get(), m_window);
    QPointer<QPrintDialog> alive(dialog);
    dialog->open();  // the system dialog, shown without a nested event loop
    const int result = co_await qCoro(dialog, &QPrintDialog::finished);
    if (alive)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;

    const QByteArray bytes = co_await pdf();
    // A range of pages or a real printer needs the pages drawn; a PDF file of it all takes the document.
    if (writesPdfFile(*printer))
        co_return writePdfFile(*printer, bytes);
    auto job = std::make_shared<PrintJob>();
    QPointer<QWidget> panel;
    if (m_window)
        panel = new PrintProgressPanel(m_window->window(), job);
    const bool printed = co_await printPagesAsync(printer, bytes, job);
    if (panel)
        panel->deleteLater();
    co_return printed;
}

}  // namespace tavimo
