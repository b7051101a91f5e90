// The measurement report on the screen: one page at a time, laid out from
// the rows as it is shown (page n of m from a count), with paging, zoom and
// printing through the system's print dialog, a PDF file included.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPrinter>
#include <QString>

#include "dialogs/report/report_rows.h"
#include "dialogs/report/report_template.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace dialogs::report {

class ReportPreview : public QDialog {
    Q_OBJECT

public:
    ReportPreview(ReportTemplate layout, ReportRows rows, QWidget* parent = nullptr);

    // Counts the rows and lays out the first page; false (error shown) when
    // the database refuses.
    bool Open();
    void ShowPage(qint64 number);
    qint64 CurrentPage() const { return page_; }
    qint64 PageTotal() const { return pages_; }
    // The page on the screen, as drawn.
    const QImage& PageImage() const { return image_; }
    // The printer the Print button prints on, after the print dialog.
    QPrinter& Printer() { return printer_; }
    void btnPrintClick();

protected:
    // The page is drawn again to the viewport's new size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Draws the rows of the page shown at the zoom chosen.
    void Render();
    double ZoomDpi() const;

    ReportTemplate layout_;
    ReportRows rows_;
    QPrinter printer_{QPrinter::HighResolution};
    QString openedAt_;
    qint64 page_ = 0;  // none laid out before Open
    qint64 pages_ = 1;
    QList<QSqlRecord> pageRows_;  // the page shown, read once
    QImage image_;

    QToolButton* btnFirst = nullptr;
    QToolButton* btnPrior = nullptr;
    QSpinBox* PageNumber = nullptr;
    QLabel* PageOf = nullptr;
    QToolButton* btnNext = nullptr;
    QToolButton* btnLast = nullptr;
    QComboBox* Zoom = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnClose = nullptr;
    QScrollArea* Scroll = nullptr;
    QLabel* PageView = nullptr;
};

}  // namespace dialogs::report
