/*
 * Builds the pieces several dialogs repeat, so each window gets the same plain-text labels, the
 * same right-aligned OK and Cancel row, and the same box when Config.ini cannot be written.
 */
#include "dialogs/dialog_parts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "bridge/prompter.h"
#include "data/config_ini.h"

namespace dialogs {

QLabel* PlainLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

OkCancel AddOkCancel(QBoxLayout* layout, QWidget* parent, const QString& okName,
                     const QString& cancelName) {
    OkCancel b;
    b.ok = new QPushButton(QStringLiteral("OK"), parent);
    b.ok->setObjectName(okName);
    b.ok->setDefault(true);
    // OK starts disabled, and the calling form enables it from its own change handlers.
    b.ok->setEnabled(false);
    b.cancel = new QPushButton(QStringLiteral("&Cancel"), parent);
    b.cancel->setObjectName(cancelName);
    // Cancel never becomes the default button when it gets focus, so the default stays with OK.
    b.cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(b.ok);
    row->addWidget(b.cancel);
    layout->addLayout(row);
    return b;
}

void ReportConfigWriteFailure(TPrompter& prompter) {
    prompter.MessageDlg(QStringLiteral("Failed to write ") + data::ConfigIni::kFileName,
                        TMsgDlgType::Error, mbOK);
}

}  // namespace dialogs
