// Pieces the console's small windows share: plain-text labels, the OK and
// Cancel row, and the box for a Config.ini that cannot be written.
#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;
class TPrompter;

namespace dialogs {

QLabel* PlainLabel(const QString& text, const QString& name, QWidget* parent);

struct OkCancel {
    QPushButton* ok = nullptr;      // the default button, disabled until a change
    QPushButton* cancel = nullptr;  // "&Cancel"
};

// Adds the row of OK and "&Cancel", right-aligned, to `layout`.
OkCancel AddOkCancel(QBoxLayout* layout, QWidget* parent, const QString& okName,
                     const QString& cancelName);

void ReportConfigWriteFailure(TPrompter& prompter);

}  // namespace dialogs
