// Voltiq: the console for programmable DC power supplies.
#include <QApplication>

#include "program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallCloseSignals(app);
    TProgram program(app, QApplication::arguments());
    return program.Run();
}
