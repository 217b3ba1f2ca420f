#pragma once
// The progress of a PDF being made: nothing for the first 300 ms, then a panel on the dialog host with
// "Preparing the PDF… page n of m", a bar and "Cancel", which stops the job. The panel goes when this
// object does.

#include "manager/widgets/pdf_document.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

namespace tavimo {

class PdfProgress : public QObject {
    Q_OBJECT
public:
    PdfProgress(QWidget* context, std::shared_ptr<PdfJob> job, QObject* parent = nullptr);
    ~PdfProgress() override;

    bool shown() const { return m_panel != nullptr; }
    QString text() const;
    QWidget* panel() const { return m_panel; }

    static constexpr int delayMs = 300;
    // "Preparing the PDF…" while the pages are laid out, then "Preparing the PDF… page 3 of 12".
    static QString textFor(int page, int pageCount);

private:
    void show();
    void progress(int page, int pageCount);

    QPointer<QWidget> m_context;
    std::shared_ptr<PdfJob> m_job;
    QTimer m_delay;
    QPointer<QWidget> m_panel;
    QPointer<QLabel> m_line;
    QPointer<QProgressBar> m_bar;
    int m_page = 0;
    int m_pageCount = 0;
};

}  // namespace tavimo
