// Tells the operator that measurement rows are not being stored: a text in
// the warning colour in one status-bar panel and one non-modal notice with
// the database's message and the count of rows lost so far. The next row
// stored clears both. Polling goes on meanwhile; nothing here blocks.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;
class TStatusBar;

class TStorageNotice {
public:
    static inline const QString kPanelText = QStringLiteral("Data not stored !");
    static inline const QColor kWarningColor = QColor(0xd0, 0x60, 0x00);
    // Object name of the notice window.
    static inline const QString kNoticeName = QStringLiteral("StorageNotice");

    // The notice belongs to `owner`; the text goes into `panel` of `bar`.
    TStorageNotice(QWidget* owner, TStatusBar* bar, int panel);
    ~TStorageNotice();
    TStorageNotice(const TStorageNotice&) = delete;
    TStorageNotice& operator=(const TStorageNotice&) = delete;

    // A row was stored: the panel gets its text back and the notice closes.
    void Stored();
    // A row was lost for `reason` (the database's message).
    void Lost(const QString& reason);

    int LostCount() const { return lost_; }
    // The notice while it is open, else null.
    QMessageBox* Notice() const { return notice_; }

    static QString NoticeText(const QString& reason, int lost);

private:
    QWidget* owner_;
    TStatusBar* bar_;
    int panel_;
    int lost_ = 0;
    QString reason_;
    QString panelText_;  // what the panel said before the first loss
    QColor panelColor_;
    QPointer<QMessageBox> notice_;
};
