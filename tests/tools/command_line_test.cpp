// supply-sim's command line: every fault by its name, the options, and what is refused.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using supply_sim::Fault;
using supply_sim::ParseCommandLine;

// Each fault's name is accepted whether --fault comes before or after --link. When --address and
// --load-ohms are absent, the result is address 0 and 10 ohms. The last case checks the edges:
// address 255 and a zero load together with --hang-up.
TEST(SupplySimCommandLine, TakesEveryFaultAndOption) {
    struct Case {
        std::vector<std::string> args;
        Fault fault;
        bool hangUp;
        unsigned address;
        double ohms;
    };
    const Case cases[] = {
        {{"--link", "p"}, Fault::None, false, 0, 10.0},
        {{"--link", "p", "--fault", "silent"}, Fault::Silent, false, 0, 10.0},
        {{"--fault", "noise", "--link", "p"}, Fault::Noise, false, 0, 10.0},
        {{"--link", "p", "--fault", "bad-check"}, Fault::BadChecksum, false, 0, 10.0},
        {{"--link", "p", "--fault", "wrong-address"}, Fault::WrongAddress, false, 0, 10.0},
        {{"--link", "p", "--fault", "random-payload"}, Fault::RandomPayload, false, 0, 10.0},
        {{"--link", "p", "--hang-up", "--address", "255", "--load-ohms", "0"},
         Fault::None,
         true,
         255,
         0.0},
    };
    for (const Case& c : cases) {
        const supply_sim::CommandLine line = ParseCommandLine(c.args);
        // The trace uses only the last argument, which is different in every case ("p", each fault
        // name, "0"), so a failure still points to its case.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.options.linkPath, "p");
        EXPECT_EQ(line.fault, c.fault);
        EXPECT_EQ(line.hangUpAtStart, c.hangUp);
        EXPECT_EQ(line.options.address, c.address);
        EXPECT_EQ(line.options.loadOhms, c.ohms);
    }
}

// Each --address is a supply on the bus; --load-ohms is the load of the supply
// of the --address before it, or of the first supply when none is before.
TEST(SupplySimCommandLine, EachAddressIsASupplyWithItsOwnLoad) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<unsigned, double>> supplies;  // address, load
    };
    // Tracing the rule: in the second case --load-ohms 5 comes before any --address, so it loads
    // the first supply, which then becomes address 3. In the third case 20 follows --address 1, so
    // address 0 keeps the default 10. In the fourth case 255 has no load after it and gets 10.
    const Case cases[] = {
        {{"--link", "p"}, {{0, 10.0}}},
        {{"--link", "p", "--load-ohms", "5", "--address", "3"}, {{3, 5.0}}},
        {{"--link", "p", "--address", "0", "--address", "1", "--load-ohms", "20"},
         {{0, 10.0}, {1, 20.0}}},
        {{"--link", "p", "--address", "9", "--load-ohms", "4", "--address", "7", "--load-ohms", "0",
          "--address", "255"},
         {{9, 4.0}, {7, 0.0}, {255, 10.0}}},
    };
    for (const Case& c : cases) {
        const supply_sim::CommandLine line = ParseCommandLine(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(line.error, "");
        std::vector<std::pair<unsigned, double>> got;
        // The supplies are read back in the order their addresses were given, so the expected
        // lists also check that order.
        for (const supply_sim::Supply& supply : line.options.Supplies()) {
            got.emplace_back(supply.address, supply.loadOhms);
        }
        EXPECT_EQ(got, c.supplies);
    }
}

TEST(SupplySimCommandLine, RefusesWhatItCannotPlay) {
    // Refused, in order: no arguments at all, no --link, an unknown fault, --fault with no value,
    // an address past 255, a number with trailing text, a negative load, the same address given
    // twice in a row or with another address between, and an unknown option.
    const std::vector<std::string> refused[] = {
        {},
        {"--fault", "silent"},
        {"--link", "p", "--fault", "sleepy"},
        {"--link", "p", "--fault"},
        {"--link", "p", "--address", "256"},
        {"--link", "p", "--address", "1x"},
        {"--link", "p", "--load-ohms", "-1"},
        {"--link", "p", "--address", "1", "--address", "1"},
        {"--link", "p", "--address", "0", "--address", "1", "--address", "0"},
        {"--link", "p", "--loud"},
    };
    for (const auto& args : refused) {
        EXPECT_NE(ParseCommandLine(args).error, "") << testing::PrintToString(args);
    }
}

TEST(SupplySimCommandLine, HelpNamesEveryFault) {
    // --help alone is enough to set the flag, even without the --link that every other command
    // line needs.
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    const std::string usage = supply_sim::UsageText();
    // "none" never appears in the parse cases above, so this loop is the only check that
    // FaultNamed and the usage text know it.
    for (const char* name :
         {"none", "silent", "noise", "bad-check", "wrong-address", "random-payload"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
        EXPECT_TRUE(supply_sim::FaultNamed(name).has_value()) << name;
    }
    EXPECT_NE(usage.find("SIGUSR1"), std::string::npos);
}

}  // namespace
