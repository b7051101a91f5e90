// A prompter that records every box and answers from a script.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>

#include "bridge/prompter.h"

class RecordingPrompter : public TPrompter {
public:
    // Installs this object as the prompter and keeps what SetPrompter handed back, which the
    // destructor reinstates; nested instances therefore have to end in the reverse order of their
    // creation.
    RecordingPrompter() { previous_ = SetPrompter(this); }
    ~RecordingPrompter() override { SetPrompter(previous_); }

    int MessageDlg(const QString& text, TMsgDlgType, unsigned) override {
        boxes.push_back(text);
        return NextAnswer();
    }
    void ShowError(const QString& text) override { errors.push_back(text); }
    int ShowModal(QDialog&) override { return NextAnswer(); }
    bool InputQuery(const QString&, const QString&, QString&) override {
        return NextAnswer() == mrOk;
    }

    QStringList boxes;
    QStringList errors;
    std::deque<int> answers;  // mrOk when empty

private:
    // MessageDlg, ShowModal and InputQuery all draw from this one queue in call order, while
    // ShowError takes nothing; once the script runs out every box counts as answered with mrOk.
    int NextAnswer() {
        if (answers.empty()) {
            return mrOk;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    TPrompter* previous_ = nullptr;
};
