// A recording prompter that also runs the modal windows it is handed: the
// window is shown, the test's script drives it, and its result is returned.
// Input boxes answer from a queue of texts (nothing = Cancel).
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <deque>
#include <functional>
#include <optional>

#include "recording_prompter.h"

namespace users_test {

class ScriptedPrompter : public RecordingPrompter {
public:
    int ShowModal(QDialog& dialog) override {
        ++modals;
        dialog.show();
        QCoreApplication::processEvents();
        if (script) {
            script(dialog);
        }
        const int result = dialog.result();
        dialog.hide();
        return result == QDialog::Rejected ? mrCancel : result;
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        inputs.push_back(caption + u'|' + prompt);
        if (typed.empty()) {
            return false;
        }
        const std::optional<QString> answer = typed.front();
        typed.pop_front();
        if (!answer) {
            return false;
        }
        value = *answer;
        return true;
    }

    std::function<void(QDialog&)> script;
    std::deque<std::optional<QString>> typed;
    QStringList inputs;  // "caption|prompt" of every input box
    int modals = 0;
};

}  // namespace users_test
