// Process-wide fault injection for the serial port calls.
#include <array>
#include <mutex>

#include "platform/last_error.h"
#include "serial_internal.h"

namespace plat {

namespace {

struct Armed {
    DWORD code = 0;
    unsigned times = 0;
};

constexpr size_t kSteps = static_cast<size_t>(serial_faults::Step::EscapeCommFunction) + 1;

std::mutex gFaultsMutex;
std::array<Armed, kSteps> gFaults;

}  // namespace

namespace serial_faults {

void FailNext(Step step, DWORD code, unsigned times) {
    std::lock_guard lock(gFaultsMutex);
    gFaults[static_cast<size_t>(step)] = {code, times};
}

void ClearAll() {
    std::lock_guard lock(gFaultsMutex);
    gFaults.fill({});
}

}  // namespace serial_faults

namespace serial_detail {

bool InjectedFault(serial_faults::Step step) {
    DWORD code = 0;
    {
        std::lock_guard lock(gFaultsMutex);
        Armed& armed = gFaults[static_cast<size_t>(step)];
        if (armed.times == 0) {
            return false;
        }
        --armed.times;
        code = armed.code;
    }
    SetLastError(code);
    return true;
}

}  // namespace serial_detail

}  // namespace plat
