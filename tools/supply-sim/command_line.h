// supply-sim's command line: the supplies to play, the fault to play them with, and --help.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "supply_sim.h"

namespace supply_sim {

struct CommandLine {
    Options options;
    Fault fault = Fault::None;
    bool hangUpAtStart = false;
    bool help = false;
    std::string error;  // why the command line was refused; empty when it was taken
};

// `args` without the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The fault of a --fault name ("silent", "bad-check", ...), if there is one.
std::optional<Fault> FaultNamed(std::string_view name);

// What --help prints.
std::string UsageText();

}  // namespace supply_sim
