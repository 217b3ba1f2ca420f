#pragma once
// A bill as an A4 PDF: the salon's header with its logo, the customer, the lines, the payments and the
// totals box, and the thank-you foot. Nothing is worked out here: every amount, tax line and status is the
// bill's own, only formatted. Lines that do not fit on one page flow onto the next with the table's header
// again; the totals and the foot close the last page.
//
//     co_await downloadInvoice(this, state, invoice);   // the save-file dialog, then "Saved …"
//     co_await printInvoice(this, state, invoice);      // the system print dialog
//
// A document that cannot be made, or a file that cannot be written, is said with showError near `context`.

#include "manager/widgets/pdf_document.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace tavimo {

class ManagerState;

// The bill as a document (what the print dialog draws) and the bytes of its PDF. Fails (std::exception)
// for a bill it cannot show: a missing list, an amount or quantity that does not read, a brand colour that
// is no colour, a missing font or icon asset.
QCoro::Task<std::shared_ptr<PdfDocument>> invoiceDocument(ManagerState& state, QJsonObject invoice);
QCoro::Task<QByteArray> invoicePdf(ManagerState& state, QJsonObject invoice);

// The print dialog with the job name "Invoice " + the number, given the document when it asks for it.
QCoro::Task<void> printInvoice(QWidget* context, ManagerState& state, QJsonObject invoice);

// The save-file dialog with "Invoice-<number>.pdf" (every character other than A–Z, a–z, 0–9, "_" and
// "-" as "_"); nothing is saved when `context` has gone by the time the document is ready.
QCoro::Task<void> downloadInvoice(QWidget* context, ManagerState& state, QJsonObject invoice);

// The suggested file name of a bill number.
QString invoiceFileName(const QString& number);

// One line of a totals box: the label on the left taking the free width, the value on the right, both in
// `size` points and bold when asked; the label in ink when bold, else 424242; the value in `color`, else
// ink; 3 points above and below.
std::shared_ptr<PdfBlock> kv(QString label, QString value, bool bold = false, std::optional<QColor> color = std::nullopt,
                             qreal size = 10.5);
// A section label: 8 points bold, 757575, letter spacing 1.2.
PdfTextStyle sectionLabelStyle();
std::shared_ptr<PdfBlock> label(QString text);

}  // namespace tavimo
