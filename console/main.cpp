// Voltiq: the console for programmable DC power supplies.
#include <QApplication>

#include "program.h"
#include "screen/xrandr_display_modes.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallCloseSignals(app);
    voltiq::SetDisplayModesSource(&voltiq::OpenProgramDisplayModes);
    TProgram program(app, QApplication::arguments());
    return program.Run();
}
