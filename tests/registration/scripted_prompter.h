// A recording prompter that also plays the operator in modal windows: each
// window shown runs the next script while it is open, and each input box
// takes the next text.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <deque>
#include <functional>

#include "recording_prompter.h"

class ScriptedPrompter : public RecordingPrompter {
public:
    using Script = std::function<void(QDialog&)>;

    int ShowModal(QDialog& dialog) override {
        shown << dialog.objectName();
        if (windows.empty()) {
            return mrCancel;
        }
        const Script script = std::move(windows.front());
        windows.pop_front();
        dialog.setResult(0);
        dialog.show();
        QCoreApplication::processEvents();
        script(dialog);
        const int result = dialog.result();
        dialog.hide();
        return result == 0 ? mrCancel : result;
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        inputBoxes << caption + "|" + prompt;
        if (inputs.empty()) {
            return false;  // cancelled
        }
        value = inputs.front();
        inputs.pop_front();
        return true;
    }

    std::deque<Script> windows;
    std::deque<QString> inputs;
    QStringList shown;
    QStringList inputBoxes;
};
