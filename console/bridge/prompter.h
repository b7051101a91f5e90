// Every message box, input box and modal window of the console goes through
// one prompter, so tests can script the answers and read the exact texts.
#pragma once

#include <QString>

class QDialog;
class QWidget;

// Results as the class library's dialogs return them.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum class TMsgDlgType { Warning, Error, Information, Confirmation };

// Buttons of a box, combined with |.
enum TMsgDlgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
};

class TPrompter {
public:
    virtual ~TPrompter() = default;

    // A modal box over the main window with its kind's caption ("Warning",
    // "Error", "Information", "Confirm"); the text is shown as plain text.
    // Returns the mr* value of the button pressed.
    virtual int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons) = 0;
    // The application's error box for an error that ended an event handler.
    virtual void ShowError(const QString& text) = 0;
    // Runs a modal window; returns its result (mrOk, mrCancel, ...).
    virtual int ShowModal(QDialog& dialog) = 0;
    // An input box; true with the new value when confirmed.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
};

// The prompter in use: the Qt prompter of the running program unless a test
// installed its own.
TPrompter& Prompter();
// Installs `prompter` (not owned; null restores the Qt prompter) and returns
// the previous one.
TPrompter* SetPrompter(TPrompter* prompter);
