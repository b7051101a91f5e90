/*
 * Shows the console's boxes and modal windows with Qt widgets, and lets a test's prompter take
 * their place. Each window gets its parent from BoxParent and runs through RunModal. RunModal
 * counts the window as a nested wait and registers it, so a closing program can end it with a
 * given result; while dismissal is on, it skips the window. MessageDlg maps the mb* flags to Qt
 * standard buttons and the pressed button back to an mr* value. Prompter() returns the installed
 * prompter, or the file's own QtPrompter when none is installed.
 */
#include "bridge/prompter.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "bridge/qt_bridge.h"

namespace {

QWidget* BoxParent() {
    QWidget* active = QApplication::activeModalWidget();
    if (active != nullptr) {
        return active;
    }
    QWidget* splash = nullptr;
    // A visible TFormPowerMian returns as soon as it is found. A visible TFormCover is only
    // remembered, and the last one seen wins, so the main window is always preferred over the
    // splash.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) {
            continue;
        }
        if (widget->inherits("TFormPowerMian")) {
            return widget;
        }
        if (widget->inherits("TFormCover")) {
            splash = widget;
        }
    }
    // While the program starts a box belongs to the splash, so that a window
    // manager stacks it above the splash instead of underneath.
    return splash;
}

// Runs a modal window as a nested wait that a closing program can end; while
// a close is on its way it ends at once.
int RunModal(QDialog& dialog, int dismissResult) {
    // During dismissal the window is never shown, and the caller gets dismissResult as though it
    // had been closed.
    if (bridge::Dismissing()) {
        return dismissResult;
    }
    bridge::NestedScope nested;
    // The window is registered only for the span of exec(), so DismissBoxes can end it with
    // done(dismissResult) only while it is actually running.
    bridge::RegisterOpenDialog(&dialog, dismissResult);
    const int result = dialog.exec();
    bridge::UnregisterOpenDialog(&dialog);
    return result;
}

class QtPrompter final : public TPrompter {
public:
    int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons) override {
        QMessageBox box(BoxParent());
        switch (type) {
            case TMsgDlgType::Warning:
                box.setIcon(QMessageBox::Warning);
                box.setWindowTitle(QStringLiteral("Warning"));
                break;
            case TMsgDlgType::Error:
                box.setIcon(QMessageBox::Critical);
                box.setWindowTitle(QStringLiteral("Error"));
                break;
            case TMsgDlgType::Information:
                box.setIcon(QMessageBox::Information);
                box.setWindowTitle(QStringLiteral("Information"));
                break;
            case TMsgDlgType::Confirmation:
                box.setIcon(QMessageBox::Question);
                box.setWindowTitle(QStringLiteral("Confirm"));
                break;
        }
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        struct Choice {
            unsigned flag;
            QMessageBox::StandardButton button;
            int result;
        };
        static constexpr Choice kChoices[] = {
            {mbYes, QMessageBox::Yes, mrYes},
            {mbNo, QMessageBox::No, mrNo},
            {mbOK, QMessageBox::Ok, mrOk},
            {mbCancel, QMessageBox::Cancel, mrCancel},
        };
        int dismiss = mrNone;
        for (const Choice& choice : kChoices) {
            if ((buttons & choice.flag) != 0u) {
                box.addButton(choice.button);
                // The dismiss answer prefers Cancel or No over the first button listed: mbYes|mbNo
                // gives mrNo, mbOK|mbCancel gives mrCancel, and mbYes alone gives mrYes.
                if (dismiss == mrNone || choice.result == mrCancel || choice.result == mrNo) {
                    dismiss = choice.result;
                }
            }
        }
        // A box with no buttons requested still gets Ok, so the user can always close it.
        if (buttons == 0u) {
            box.addButton(QMessageBox::Ok);
            dismiss = mrOk;
        }
        // 0 matches none of the buttons in kChoices, so a dismissed box falls through the loop
        // below and returns the dismiss answer.
        const int pressed = RunModal(box, 0);
        for (const Choice& choice : kChoices) {
            if (pressed == choice.button) {
                return choice.result;
            }
        }
        return dismiss;
    }

    void ShowError(const QString& text) override {
        // The title is the application's name, and the box offers only Ok; the result of RunModal
        // is ignored.
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text,
                        QMessageBox::Ok, BoxParent());
        box.setTextFormat(Qt::PlainText);
        RunModal(box, 0);
    }

    int ShowModal(QDialog& dialog) override {
        // Accepted is mrOk; a window may also end with another mr* value.
        const int result = RunModal(dialog, QDialog::Rejected);
        // A rejected or dismissed window reads as mrCancel. Any other result passes through
        // unchanged: Accepted is 1, the same as mrOk, and a done(mrYes) stays 6.
        return result == QDialog::Rejected ? mrCancel : result;
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        QInputDialog dialog(BoxParent());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        // A dismissed or cancelled box returns false and leaves value as it was.
        if (RunModal(dialog, QDialog::Rejected) != QDialog::Accepted) {
            return false;
        }
        value = dialog.textValue();
        return true;
    }
};

QtPrompter qtPrompter;
// Null means the Qt prompter is in use; SetPrompter(nullptr) returns to it.
TPrompter* installed = nullptr;

}  // namespace

TPrompter& Prompter() {
    return installed != nullptr ? *installed : qtPrompter;
}

TPrompter* SetPrompter(TPrompter* prompter) {
    TPrompter* previous = installed;
    // The caller keeps ownership and must keep the prompter alive while it is installed, then
    // restore the pointer returned here.
    installed = prompter;
    return previous;
}
