// The main window's close gate on its own: what a close asked for does
// inside and outside a nested wait, asked again, or outlived by its window.
#include "close_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <optional>

#include "bridge/qt_bridge.h"
#include "serve.h"

namespace {

using console::CloseGate;

TEST(CloseGate, AClosePutOffByAWaitRunsOnceAfterItUnlessTheWindowIsGone) {
    bridge::Install();
    const struct {
        const char* what;
        bool insideWait;
        int asks;
        bool gateGoneBeforeWaitEnds;
        CloseGate::Asked firstAnswer;
        bool dismissingDuringWait;
        int runs;  // closes run by the gate itself
    } cases[] = {
        {"no wait", false, 1, false, CloseGate::Asked::RunNow, false, 0},
        {"inside a wait", true, 1, false, CloseGate::Asked::Deferred, true, 1},
        {"asked twice inside a wait", true, 2, false, CloseGate::Asked::Deferred, true, 1},
        {"window gone before the wait ends", true, 1, true, CloseGate::Asked::Deferred, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        std::unique_ptr<CloseGate> gate;
        gate = std::make_unique<CloseGate>([&] {
            ++runs;
            EXPECT_TRUE(gate->Enter());
            gate->Leave();
        });
        std::optional<CloseGate::Asked> first;
        {
            std::optional<bridge::NestedScope> wait;
            if (c.insideWait) {
                wait.emplace();
            }
            first = gate->Ask();
            for (int i = 1; i < c.asks; ++i) {
                EXPECT_EQ(gate->Ask(), CloseGate::Asked::Ignored);
            }
            EXPECT_EQ(bridge::Dismissing(), c.dismissingDuringWait);
            if (c.gateGoneBeforeWaitEnds) {
                gate.reset();
                EXPECT_FALSE(bridge::Dismissing());
            }
        }
        EXPECT_EQ(first, c.firstAnswer);
        // The put-off close runs from the event loop, never inside the wait.
        EXPECT_EQ(runs, 0);
        ServeUntil([&] { return runs > 0; }, 20);
        EXPECT_EQ(runs, c.runs);
        EXPECT_FALSE(bridge::Dismissing());
        if (gate != nullptr && c.runs > 0) {
            EXPECT_TRUE(gate->Closed());
            EXPECT_EQ(gate->Ask(), CloseGate::Asked::Ignored);
            EXPECT_FALSE(gate->Enter());
        }
    }
}

}  // namespace
