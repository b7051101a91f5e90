// A recording prompter that also plays the operator in modal windows: each
// window shown runs the next script while it is open (none left: Cancel),
// and each input box takes the next answer (none left, or nullopt: Cancel).
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <deque>
#include <functional>
#include <optional>

#include "bridge/nested_wait.h"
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
        // A modal window's loop is a nested wait, as the program's is.
        const bridge::NestedScope modal;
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
            return false;
        }
        const std::optional<QString> answer = std::move(inputs.front());
        inputs.pop_front();
        if (!answer) {
            return false;
        }
        value = *answer;
        return true;
    }

    std::deque<Script> windows;
    std::deque<std::optional<QString>> inputs;
    QStringList shown;       // objectName of every window shown
    QStringList inputBoxes;  // "caption|prompt" of every input box
};
