#pragma once
// The text theme of every PDF of the program (invoice, report, payslip, posters): Plus Jakarta Sans Regular
// for the regular and italic faces, Bold for the bold ones, from the program's font assets.

#include "manager/widgets/pdf_document.h"

#include <QCoro/QCoroTask>

namespace tavimo {

// Reads both font files afresh (a missing or unreadable one fails the call with std::runtime_error) and gives
// the theme. A file's font is registered with the font database once; later calls find it there.
QCoro::Task<PdfTheme> pdfTheme();

}  // namespace tavimo
