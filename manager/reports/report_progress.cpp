/*
 * Shows a small cancellable panel while a PDF job runs. A single-shot timer starts with the object
 * and opens the panel; page reports from the job arrive independently and are stored, so the panel
 * can start from the latest one. The label, bar and panel are held by guarded pointers and checked
 * before use, since the dialog may close while the job still reports.
 */
#include "manager/reports/report_progress.h"

#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// The coroutine's own copy of the job keeps it alive for as long as the dialog is open, even after
// the PdfProgress that started it has gone.
QCoro::Task<void> hold(DialogHost* host, QWidget* content, std::shared_ptr<PdfJob> job) {
    // Closed without an answer only from here (the job ended) or by Cancel, which has cancelled already.
    const DialogOptions options{.escapeCloses = false, .scrimCloses = false, .width = 380,
                                .title = QStringLiteral("Preparing the PDF")};
    co_await host->open(content, options);
    (void)job;
}

}  // namespace

PdfProgress::PdfProgress(QWidget* context, std::shared_ptr<PdfJob> job, QObject* parent)
    : QObject(parent), m_context(context), m_job(std::move(job)) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(delayMs);
    connect(&m_delay, &QTimer::timeout, this, &PdfProgress::show);
    // Connects through m_job because the parameter was moved from above and is now null.
    connect(m_job.get(), &PdfJob::progressed, this, &PdfProgress::progress);
    m_delay.start();
}

PdfProgress::~PdfProgress() {
    // Null when the delay never ran out or the dialog has already deleted its content, so there is
    // nothing to dismiss.
    if (m_panel)
        DialogHost::dismiss(m_panel);
}

QString PdfProgress::textFor(int page, int pageCount) {
    if (page <= 0 || pageCount <= 0)
        return QStringLiteral("Preparing the PDF…");
    return QStringLiteral("Preparing the PDF… page %1 of %2").arg(page).arg(pageCount);
}

QString PdfProgress::text() const {
    return textFor(m_page, m_pageCount);
}

void PdfProgress::progress(int page, int pageCount) {
    m_page = page;
    m_pageCount = pageCount;
    if (m_line)
        m_line->setText(text());
    // A count of 0 must not reach setRange, as the range 0 to 0 is what makes the bar show busy.
    // With page 3 of 12 the range becomes 0 to 12 and the value 3.
    if (m_bar && pageCount > 0) {
        m_bar->setRange(0, pageCount);
        m_bar->setValue(page);
    }
}

void PdfProgress::show() {
    DialogHost* host = DialogHost::of(m_context);
    // A job cancelled during the delay gets no panel; without a host the job simply runs on
    // unseen.
    if (!host || m_job->cancelled())
        return;
    auto* content = new QWidget(m_context);
    content->setObjectName(QStringLiteral("pdfProgress"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_line = new QLabel(text(), content);
    m_line->setObjectName(QStringLiteral("pdfProgressLine"));
    m_line->setFont(ThemeData::font(TextRole::TitleSmall));
    column->addWidget(m_line);
    m_bar = new QProgressBar(content);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 0);  // busy until the page count is known
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    cancel->setProperty("variant", QStringLiteral("text"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_job->cancel();
        if (m_panel)
            DialogHost::dismiss(m_panel);
    });
    row->addWidget(cancel);
    column->addLayout(row);
    m_panel = content;
    // Replays the last report, since those that came before the panel existed had no label or bar
    // to update.
    progress(m_page, m_pageCount);
    hold(host, content, m_job);
}

}  // namespace tavimo
