// supply-sim --link <path> [--address N] [--load-ohms R]
// Runs a simulated supply on a pseudo-terminal linked as <path> (for example
// build/bin/ports/COM1) until SIGTERM or SIGINT.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "supply_sim.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: supply-sim --link <path> [--address N] [--load-ohms R]\n");
    return 2;
}

bool ParseAddress(const char* text, std::uint8_t& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 255) {
        return false;
    }
    out = static_cast<std::uint8_t>(v);
    return true;
}

bool ParseOhms(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v >= 0) || v > 1e9) {
        return false;
    }
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    supply_sim::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--link" && hasValue) {
            options.linkPath = argv[++i];
        } else if (arg == "--address" && hasValue) {
            if (!ParseAddress(argv[++i], options.address)) {
                std::fprintf(stderr, "supply-sim: --address takes 0 to 255\n");
                return 2;
            }
        } else if (arg == "--load-ohms" && hasValue) {
            if (!ParseOhms(argv[++i], options.loadOhms)) {
                std::fprintf(stderr, "supply-sim: --load-ohms takes a number of ohms\n");
                return 2;
            }
        } else {
            return Usage();
        }
    }
    if (options.linkPath.empty()) {
        return Usage();
    }

    // Block the stop signals before the worker starts so that only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    supply_sim::SupplySim sim(options);
    if (!sim.Ok()) {
        std::fprintf(stderr, "supply-sim: %s\n", sim.Error().c_str());
        return 1;
    }
    std::printf("supply-sim: %s -> %s, address %u, load %g ohm\n", options.linkPath.c_str(),
                sim.SlavePath().c_str(), options.address, options.loadOhms);
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stop, &sig);
    return 0;
}
