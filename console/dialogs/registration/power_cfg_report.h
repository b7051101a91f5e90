// The printed supply list: title, black caption bar, one boxed line per
// supply, and a footer with the printing time and "Page n of m" on every
// page, on Letter paper with 6.35 mm margins.
#pragma once

#include <QDateTime>
#include <vector>

#include "data/records.h"

class QPrinter;

namespace dialogs::registration {

inline const QString kReportTitle = QStringLiteral("Report For Voltiq Configure");

// Paper, margins and document name of the report.
void SetUpReportPrinter(QPrinter& printer);

// Prints `rows` in order; the page count is known before the first page.
void PrintPowerCfgReport(QPrinter& printer, const std::vector<TPowerCfgRow>& rows,
                         const QDateTime& printedAt);

}  // namespace dialogs::registration
