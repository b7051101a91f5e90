// Process-wide fault injection for the serial port calls, with a count of
// each call and the name the latest open asked for.
#include <array>
#include <mutex>
#include <string>

#include "platform/last_error.h"
#include "serial_internal.h"

namespace plat {

namespace {

struct Armed {
    DWORD code = 0;
    unsigned times = 0;
    unsigned long calls = 0;
};

constexpr size_t kSteps = static_cast<size_t>(serial_faults::Step::EscapeCommFunction) + 1;

std::mutex gFaultsMutex;
std::array<Armed, kSteps> gFaults;
std::string gLastCreateFileName;  // guarded by gFaultsMutex

}  // namespace

namespace serial_faults {

void FailNext(Step step, DWORD code, unsigned times) {
    std::lock_guard lock(gFaultsMutex);
    Armed& armed = gFaults[static_cast<size_t>(step)];
    armed.code = code;
    armed.times = times;
}

void ClearAll() {
    std::lock_guard lock(gFaultsMutex);
    gFaults.fill({});
}

unsigned long CallCount(Step step) {
    std::lock_guard lock(gFaultsMutex);
    return gFaults[static_cast<size_t>(step)].calls;
}

std::string LastCreateFileName() {
    std::lock_guard lock(gFaultsMutex);
    return gLastCreateFileName;
}

}  // namespace serial_faults

namespace serial_detail {

bool InjectedFault(serial_faults::Step step) {
    DWORD code = 0;
    {
        std::lock_guard lock(gFaultsMutex);
        Armed& armed = gFaults[static_cast<size_t>(step)];
        ++armed.calls;
        if (armed.times == 0) {
            return false;
        }
        --armed.times;
        code = armed.code;
    }
    SetLastError(code);
    return true;
}

void NoteCreateFileName(const char* name) {
    std::lock_guard lock(gFaultsMutex);
    gLastCreateFileName = name != nullptr ? name : "";
}

}  // namespace serial_detail

}  // namespace plat
