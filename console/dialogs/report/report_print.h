// Printing the measurement report: the rows are read once, in order, and
// drawn page by page, so a year of rows prints with flat memory.
#pragma once

#include <QString>
#include <stdexcept>

#include "dialogs/report/report_rows.h"
#include "dialogs/report/report_template.h"

class QPrinter;

namespace dialogs::report {

// Raised when the printer or file cannot be written.
struct PrintError : std::runtime_error {
    explicit PrintError(const QString& text)
        : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

// The template's paper on `printer`, drawn from the paper's corner.
void PreparePrinter(QPrinter& printer, const ReportTemplate& t);

// Prints every page; returns the number of pages. Raises PrintError or
// data::DatabaseError.
qint64 PrintReport(QPrinter& printer, const ReportTemplate& t, ReportRows& rows,
                   const QString& printedAt);

}  // namespace dialogs::report
