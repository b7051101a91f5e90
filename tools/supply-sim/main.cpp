// supply-sim: simulated supplies on a pseudo-terminal, for the demo and for rehearsing the
// faults the tests play (see --help).
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "supply_sim.h"

int main(int argc, char** argv) {
    const supply_sim::CommandLine line =
        supply_sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
        std::fputs(supply_sim::UsageText().c_str(), stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "supply-sim: %s\n%s", line.error.c_str(),
                     supply_sim::UsageText().c_str());
        return 2;
    }

    // Block the signals before the worker starts so that only sigwait sees them.
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGTERM);
    sigaddset(&wanted, SIGINT);
    sigaddset(&wanted, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &wanted, nullptr);

    supply_sim::SupplySim sim(line.options);
    if (!sim.Ok()) {
        std::fprintf(stderr, "supply-sim: %s\n", sim.Error().c_str());
        return 1;
    }
    sim.SetFault(line.fault);
    std::printf("supply-sim: %s -> %s\n", line.options.linkPath.c_str(), sim.SlavePath().c_str());
    for (const supply_sim::Supply& supply : line.options.Supplies()) {
        std::printf("supply-sim: address %u, load %g ohm\n", supply.address, supply.loadOhms);
    }
    if (line.hangUpAtStart) {
        sim.HangUp();
        std::printf("supply-sim: line hung up\n");
    }
    std::fflush(stdout);

    for (;;) {
        int sig = 0;
        sigwait(&wanted, &sig);
        if (sig != SIGUSR1) {
            return 0;
        }
        sim.HangUp();
        std::printf("supply-sim: line hung up\n");
        std::fflush(stdout);
    }
}
