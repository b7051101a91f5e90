/*
 * Checks the small text and state helpers of the device window: the alternating panel texts, the
 * twelve-hour clock text, the link look chosen from two flags, the port number read from a port
 * name, and the hex trace line.
 */
#include "device/link_texts.h"

#include <gtest/gtest.h>

namespace device {
namespace {

TEST(LinkTexts, PanelTextsAlternate) {
    // Any text that is not the single-space form, the empty one included, leads to the
    // single-space form, so the two forms alternate from there.
    EXPECT_EQ(NextSendingText(""), "Sending ...");
    EXPECT_EQ(NextSendingText("Sending ..."), "Sending  ...");
    EXPECT_EQ(NextSendingText("Sending  ..."), "Sending ...");
    EXPECT_EQ(NextSendingText("Receiving ..."), "Sending ...");
    EXPECT_EQ(NextReceivingText("Sending ..."), "Receiving ...");
    EXPECT_EQ(NextReceivingText("Receiving ..."), "Receiving  ...");
}

TEST(LinkTexts, ClockTextIsTwelveHour) {
    const QDate day(2026, 12, 5);
    // The day 5 is shown without a leading zero while the month keeps one, as the January row
    // shows.
    EXPECT_EQ(ClockText(QDateTime(day, QTime(8, 31, 7))), "2026-12-5 08:31:07 AM");
    EXPECT_EQ(ClockText(QDateTime(day, QTime(20, 31, 7))), "2026-12-5 08:31:07 PM");
    // Midnight is shown as 12 AM, not 00.
    EXPECT_EQ(ClockText(QDateTime(QDate(2026, 1, 15), QTime(0, 0, 0))), "2026-01-15 12:00:00 AM");
}

TEST(LinkTexts, LinkLooks) {
    // The first flag alone decides Stopped; only when it is set does the second flag pick Lost
    // over Good.
    EXPECT_EQ(LinkLookOf(false, true), LinkLook::Stopped);
    EXPECT_EQ(LinkLookOf(false, false), LinkLook::Stopped);
    EXPECT_EQ(LinkLookOf(true, false), LinkLook::Good);
    EXPECT_EQ(LinkLookOf(true, true), LinkLook::Lost);
}

TEST(LinkTexts, PortNumberFromTheName) {
    struct Row {
        const char* name;
        std::optional<int> number;
    };
    // Upper and lower case prefixes both give a number, but only when digits alone follow;
    // trailing letters, no digits or an empty name give none.
    const Row rows[] = {
        {"Com1", 1},           {"COM12", 12},     {"Com3x", std::nullopt}, {"Comx", std::nullopt},
        {"Com", std::nullopt}, {"", std::nullopt}};
    for (const Row& r : rows) {
        EXPECT_EQ(PortNumberOf(r.name), r.number) << r.name;
    }
}

TEST(LinkTexts, TraceLine) {
    const std::uint8_t bytes[] = {0xAA, 0x01, 0x0F};
    // Each byte becomes two uppercase hex digits and a space, the last byte included.
    EXPECT_EQ(TraceLine(bytes, 3), "AA 01 0F ");
}

}  // namespace
}  // namespace device
