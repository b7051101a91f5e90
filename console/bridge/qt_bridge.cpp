/*
 * Installs the pump before the presenter and removes them in reverse order; Installed() checks
 * only the pump.
 */
#include "bridge/qt_bridge.h"

namespace bridge {

void Install() {
    InstallPump();
    InstallPresenter();
}

void Uninstall() {
    UninstallPresenter();
    UninstallPump();
}

bool Installed() {
    return PumpInstalled();
}

}  // namespace bridge
