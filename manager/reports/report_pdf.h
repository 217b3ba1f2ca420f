#pragma once
// The report as a printable A4 landscape document (branded header, the formatted table with its totals row
// over as many pages as it needs, the product line and "Page n of m" at the foot of each), and one
// employee's payslip as an A4 portrait document. Both are laid out and written on a worker thread once the
// fonts and the salon's logo are in.

#include "manager/widgets/pdf_document.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace tavimo {

class ManagerState;

// The report as a document (what the print dialog draws), and its PDF. `job` (optional) gets the progress
// of the pages and may cancel (the task then throws PdfCancelled).
QCoro::Task<std::shared_ptr<PdfDocument>> reportDocument(const ManagerState& state, QStringList columns, QString subtitle,
                                                       QJsonArray rows, QString title);
QCoro::Task<QByteArray> reportPdf(const ManagerState& state, QStringList columns, QString subtitle, QJsonArray rows,
                                  QString title, std::shared_ptr<PdfJob> job = {});

// `entry` is the payroll entry reply: {"record": PayrollRecord, "commissionLines": [CommissionLine]}.
QCoro::Task<std::shared_ptr<PdfDocument>> payslipDocument(const ManagerState& state, QJsonObject entry);
QCoro::Task<QByteArray> payslipPdf(const ManagerState& state, QJsonObject entry, std::shared_ptr<PdfJob> job = {});

// An amount as the payslip prints it ("0" when null; a text that is no amount prints as it is).
QString pdfMoney(const ManagerState& state, const QJsonValue& value);

// Shared pieces of both documents (and tests).
namespace report_pdf {

// The salon's brand colour, #E8205E when it has none (or none that reads).
QColor brand(const ManagerState& state);
QColor brandOf(const QJsonObject& salon);
// "Exported 14 Dec 2026, 6:05 PM by Asha Rao"
QString exportedBy(const ManagerState& state);
// "Made with Tavimo · salon software by Pendrix Labs · tavimo.app"
QString productLine();
// The salon's phone, e-mail and "GSTIN …" joined by "  ·  " (only the texts that are not empty).
QString contactLine(const QJsonObject& salon);
// (logo, product icon): the logo from the salon's address (https, or http to this computer; at most 10 s and
// 5 MB), else the product icon. A missing product icon fails the call.
QCoro::Task<std::pair<QImage, QImage>> marks(const ManagerState& state);
QCoro::Task<std::pair<QImage, QImage>> marksFor(QString logoUrl);

}  // namespace report_pdf

}  // namespace tavimo
