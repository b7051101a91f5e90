#include "storage_notice.h"

#include <QMessageBox>

#include "widgets/status_bar.h"

TStorageNotice::TStorageNotice(QWidget* owner, TStatusBar* bar, int panel)
    : owner_(owner), bar_(bar), panel_(panel) {}

TStorageNotice::~TStorageNotice() {
    delete notice_.data();
}

QString TStorageNotice::NoticeText(const QString& reason, int lost) {
    return QStringLiteral(
               "Measurements cannot be stored in the database:\n%1\n\n"
               "Measurements lost: %2")
        .arg(reason)
        .arg(lost);
}

void TStorageNotice::Stored() {
    if (lost_ == 0) {
        return;
    }
    lost_ = 0;
    reason_.clear();
    bar_->SetPanelText(panel_, panelText_);
    bar_->SetPanelColor(panel_, panelColor_);
    if (notice_ != nullptr) {
        notice_->close();
    }
}

void TStorageNotice::Lost(const QString& reason) {
    reason_ = reason;
    if (lost_++ == 0) {
        panelText_ = bar_->PanelText(panel_);
        panelColor_ = bar_->PanelColor(panel_);
        // Shown once per failure: an operator who closed it is not asked again
        // until rows were stored in between.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), QString(),
                                    QMessageBox::Ok, owner_);
        box->setObjectName(kNoticeName);
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        notice_ = box;
        box->show();
    }
    // Set again each time: a show of the window puts its own text there.
    bar_->SetPanelText(panel_, kPanelText);
    bar_->SetPanelColor(panel_, kWarningColor);
    if (notice_ != nullptr) {
        notice_->setText(NoticeText(reason_, lost_));
    }
}
