// The console as the program runs it (splash, data module, main window,
// message loop, SIGTERM as a normal close), on a program folder and a link
// library that the test chooses, and on the display of $DISPLAY:
//   console_host <program folder> [arguments of voltiq...]
#include <QApplication>

#include "device/portix_binding.h"
#include "program.h"
#include "screen/xrandr_display_modes.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    QApplication app(argc, argv);
    InstallCloseSignals(app);
    voltiq::SetDisplayModesSource(&voltiq::OpenProgramDisplayModes);
    SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    SetPortDllPath(RECORDING_LINK_PATH);
    QStringList arguments{QStringLiteral("voltiq")};
    for (int i = 2; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    TProgram program(app, arguments);
    program.splashMs = 0;
    return program.Run();
}
