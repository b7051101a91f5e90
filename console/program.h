// The program entry: splash, data module, main window, message loop, in
// that order, and the signals that close the program normally.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QApplication;
class TFormPowerMian;

// The folder of the program's files (Config.ini, logo.bmp, Table/): the
// folder of the executable unless a test has set another one.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// An error met while the program starts is shown once: the connection
// failure of the database and the failed lookups it causes are one fault.
void ReportStartupError(const QString& text);
// Start-up is over once the main window has been shown the first time.
void EndStartup();

class TProgram {
public:
    explicit TProgram(QApplication& app, QStringList arguments);
    virtual ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Runs the program to its end; returns the exit code.
    int Run();

    // The splash stays this long (ms) before the data module is created.
    int splashMs = 2000;

protected:
    virtual void CreateDataModule();
    virtual std::unique_ptr<TFormPowerMian> CreateMainWindow();
    // Shows the main window and runs the message loop until it closes.
    virtual int RunMessageLoop(TFormPowerMian& window);

    QApplication& app_;
    QStringList arguments_;
};

// SIGTERM, SIGINT and the end of the desktop session close the main window
// through its normal close. Call once the application object exists.
void InstallCloseSignals(QApplication& app);
