/*
 * Turns the program's arguments into a CommandLine. ParseCommandLine walks the arguments once and
 * stops at the first error. It checks numbers with WholeNumber and Ohms, maps --fault names
 * through kFaults, and grows the list of supplies with AddSupply. UsageText prints from the same
 * kFaults table, so a row added there is both accepted and listed. A missing --link is refused
 * only after the walk, and not when --help was seen.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdlib>

namespace supply_sim {

namespace {

// One row of the fault table: the name typed after --fault, the Fault it selects, and the line
// UsageText prints for it.
struct FaultName {
    const char* name;
    Fault fault;
    const char* what;
};

// The order of the rows is the order UsageText lists them in.
constexpr FaultName kFaults[] = {
    {"none", Fault::None, "answer every poll correctly (the default)"},
    {"silent", Fault::Silent, "read every frame, answer none"},
    {"noise", Fault::Noise, "answer each poll with 26 random bytes"},
    {"bad-check", Fault::BadChecksum, "answer with a wrong check byte (byte 25)"},
    {"wrong-address", Fault::WrongAddress, "answer as the next bus address"},
    {"random-payload", Fault::RandomPayload, "answer well-formed frames of random values"},
};

// Gives nullopt for empty text, trailing characters, strtol overflow or a value outside
// lowest..highest. For example, with 0..255, "7" gives 7, while "256" and "7x" give nullopt.
std::optional<long> WholeNumber(const std::string& text, long lowest, long highest) {
    char* end = nullptr;
    // Cleared first because strtol sets errno only on failure, and a stale value would refuse good
    // input.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < lowest || v > highest) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> Ohms(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The form !(v >= 0) also refuses NaN, because every comparison with NaN is false; "inf" fails
    // the 1e9 bound. Zero is allowed, as a short circuit.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !(v >= 0) || v > 1e9) {
        return std::nullopt;
    }
    return v;
}

// The first --address moves the one supply there is to its address; each
// later one adds a supply. False when the address is taken already.
bool AddSupply(Options& options, std::uint8_t address, bool& addressGiven) {
    // The first --address re-addresses the default supply instead of adding one, so it needs no
    // duplicate check.
    if (!addressGiven) {
        options.address = address;
        addressGiven = true;
        return true;
    }
    // Supplies() includes the first supply, so repeating its address is refused too: "--address 3
    // --address 3" fails on the second.
    for (const Supply& supply : options.Supplies()) {
        if (supply.address == address) {
            return false;
        }
    }
    options.more.push_back(Supply{address});
    return true;
}

}  // namespace

// Exact, case-sensitive match against the table names.
std::optional<Fault> FaultNamed(std::string_view name) {
    for (const FaultName& f : kFaults) {
        if (name == f.name) {
            return f.fault;
        }
    }
    return std::nullopt;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool addressGiven = false;
    // The loop stops once error is set, so only the first problem is reported.
    for (std::size_t i = 0; i < args.size() && line.error.empty(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue =
            arg == "--link" || arg == "--address" || arg == "--load-ohms" || arg == "--fault";
        // Checked before the branches, so each args[++i] below stays in range; a lone "--link"
        // gives "--link needs a value".
        if (takesValue && i + 1 >= args.size()) {
            line.error = arg + " needs a value";
            break;
        }
        // Parsing goes on after --help, so a later bad argument still sets error; main checks help
        // first.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--hang-up") {
            line.hangUpAtStart = true;
        } else if (arg == "--link") {
            line.options.linkPath = args[++i];
        } else if (arg == "--address") {
            const auto address = WholeNumber(args[++i], 0, 255);
            if (!address) {
                line.error = "--address takes 0 to 255";
            } else if (!AddSupply(line.options, static_cast<std::uint8_t>(*address),
                                  addressGiven)) {
                line.error = "--address " + args[i] + " is given twice";
            }
        } else if (arg == "--load-ohms") {
            // The resistance goes to the most recently added supply. "--address 1 --load-ohms 5
            // --address 2 --load-ohms 0" gives 5 ohms to address 1 and 0 to address 2.
            const auto ohms = Ohms(args[++i]);
            if (!ohms) {
                line.error = "--load-ohms takes a number of ohms";
            } else if (line.options.more.empty()) {
                line.options.loadOhms = *ohms;
            } else {
                line.options.more.back().loadOhms = *ohms;
            }
        } else if (arg == "--fault") {
            const auto fault = FaultNamed(args[++i]);
            if (!fault) {
                line.error = "unknown fault \"" + args[i] + "\" (see --help)";
            } else {
                // A later --fault replaces an earlier one.
                line.fault = *fault;
            }
        } else {
            line.error = "unknown argument \"" + arg + "\" (see --help)";
        }
    }
    // With --help, a missing --link is not an error.
    if (line.error.empty() && !line.help && line.options.linkPath.empty()) {
        line.error = "--link is required";
    }
    return line;
}

std::string UsageText() {
    std::string text =
        "usage: supply-sim --link <path> [--address N [--load-ohms R]]... [--fault NAME]\n"
        "                  [--hang-up]\n"
        "\n"
        "Plays power supplies on a pseudo-terminal linked as <path> (for example\n"
        "build/bin/ports/COM1) until SIGTERM or SIGINT. Each --address puts a supply\n"
        "on the line at that bus address, with its own setpoints and load; a frame is\n"
        "answered by the supply it addresses, and frames to other addresses are not.\n"
        "Without --address, one supply answers at address 0.\n"
        "\n"
        "  --link <path>     the link to make to the terminal (required)\n"
        "  --address N       a supply at bus address N, 0 to 255 (default: one at 0)\n"
        "  --load-ohms R     resistance of the load of the supply of the --address before\n"
        "                    it (of the first supply when none is before); 0 is a short\n"
        "                    circuit (default 10)\n"
        "  --fault NAME      how every supply on the line misbehaves:\n";
    for (const FaultName& f : kFaults) {
        std::string name = f.name;
        // Pads each name to 16 columns so the descriptions line up; a longer name would be cut to
        // 16.
        name.resize(16, ' ');
        text += "                      " + name + f.what + "\n";
    }
    text +=
        "  --hang-up         hang the line up as soon as it is made\n"
        "  --help            show this text\n"
        "\n"
        "SIGUSR1 hangs the line up at any time, as an unplugged adapter does: the port\n"
        "then fails with an I/O error. Start supply-sim again for a fresh line.\n";
    return text;
}

}  // namespace supply_sim
