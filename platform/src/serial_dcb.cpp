// Settings texts (BuildCommDCB) and the baud table.
#include <strings.h>

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/last_error.h"
#include "serial_internal.h"

namespace plat {

namespace {

// Pairs a numeric rate with its termios speed constant, and SpeedFor and BaudFor search these
// pairs in each direction.
struct BaudEntry {
    DWORD baud;
    speed_t speed;
};

// All 30 entries are in ascending order and both lookups scan them linearly, so a rate missing
// from this table cannot be mapped.
constexpr std::array<BaudEntry, 30> kBauds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// Sizes are compared first, so strncasecmp never reads past the end of either view; "BAUD" equals
// "baud".
bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The whole text must be decimal digits that fit in a DWORD: "", "+5", "9 " and "96x" give
// nullopt, and so does a value too large, which from_chars reports as out of range.
std::optional<DWORD> ParseNumber(std::string_view text) {
    DWORD value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Only the listed two-digit values are expanded, so "96" becomes 9600, while "57600" or even
// "14400" passes through unchanged and is not checked against kBauds here.
std::optional<DWORD> ParseBaud(std::string_view text) {
    const std::optional<DWORD> value = ParseNumber(text);
    if (!value) {
        return std::nullopt;
    }
    // Two-digit abbreviations of the classic rates, as the mode command reads them.
    switch (*value) {
        case 11:
            return 110;
        case 15:
            return 150;
        case 30:
            return 300;
        case 60:
            return 600;
        case 12:
            return 1200;
        case 24:
            return 2400;
        case 48:
            return 4800;
        case 96:
            return 9600;
        case 19:
            return 19200;
        default:
            return value;
    }
}

// Accepts exactly one letter in either case, so "none" is rejected.
std::optional<BYTE> ParseParity(std::string_view text) {
    if (text.size() != 1) {
        return std::nullopt;
    }
    switch (text[0]) {
        case 'n':
        case 'N':
            return NOPARITY;
        case 'o':
        case 'O':
            return ODDPARITY;
        case 'e':
        case 'E':
            return EVENPARITY;
        case 'm':
        case 'M':
            return MARKPARITY;
        case 's':
        case 'S':
            return SPACEPARITY;
        default:
            return std::nullopt;
    }
}

// Matches the exact text only, so "1.0" or "2 " gives nullopt.
std::optional<BYTE> ParseStop(std::string_view text) {
    if (text == "1") {
        return ONESTOPBIT;
    }
    if (text == "1.5") {
        return ONE5STOPBITS;
    }
    if (text == "2") {
        return TWOSTOPBITS;
    }
    return std::nullopt;
}

// Only space and tab separate words, so a newline would end up inside a word.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

namespace serial_detail {

// A rate not in the table, such as 14400, gives B0.
speed_t SpeedFor(DWORD baud) {
    for (const BaudEntry& e : kBauds) {
        if (e.baud == baud) {
            return e.speed;
        }
    }
    return B0;
}

// An unknown speed gives 0.
DWORD BaudFor(speed_t speed) {
    for (const BaudEntry& e : kBauds) {
        if (e.speed == speed) {
            return e.baud;
        }
    }
    return 0;
}

}  // namespace serial_detail

// Reads blank-separated key=value words such as "baud=96 parity=n data=8 stop=1", with keys in any
// case; the injected fault check returns FALSE before the arguments or the block are looked at.
BOOL BuildCommDCB(const char* text, DCB* dcb) {
    if (serial_detail::InjectedFault(serial_faults::Step::BuildCommDCB)) {
        return FALSE;
    }
    if (text == nullptr || dcb == nullptr) {
        serial_detail::FailCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Parsed into a copy, so an unreadable text leaves the caller's block alone.
    DCB result = *dcb;
    std::string_view rest(text);
    while (!rest.empty()) {
        while (!rest.empty() && IsBlank(rest.front())) {
            rest.remove_prefix(1);
        }
        if (rest.empty()) {
            break;
        }
        size_t end = 0;
        while (end < rest.size() && !IsBlank(rest[end])) {
            ++end;
        }
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);

        // A word without '=' fails the whole call, and the block is left untouched.
        const size_t eq = word.find('=');
        if (eq == std::string_view::npos) {
            serial_detail::FailCode(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The value is everything after the first '=', so "baud=9600=1" passes "9600=1" to
        // ParseBaud, which rejects it.
        const std::string_view key = word.substr(0, eq);
        const std::string_view value = word.substr(eq + 1);
        bool ok = false;
        if (IEquals(key, "baud")) {
            if (const auto baud = ParseBaud(value)) {
                result.BaudRate = *baud;
                ok = true;
            }
        } else if (IEquals(key, "parity")) {
            if (const auto parity = ParseParity(value)) {
                result.Parity = *parity;
                // fParity is set only for a parity other than none, so "parity=n" clears it.
                result.fParity = *parity != NOPARITY;
                ok = true;
            }
        } else if (IEquals(key, "data")) {
            // Data bits outside 5 to 8, such as "data=9", fail.
            if (const auto bits = ParseNumber(value); bits && *bits >= 5 && *bits <= 8) {
                result.ByteSize = static_cast<BYTE>(*bits);
                ok = true;
            }
        } else if (IEquals(key, "stop")) {
            if (const auto stop = ParseStop(value)) {
                result.StopBits = *stop;
                ok = true;
            }
        }
        // An unknown key or a value its parser rejects ends the call, and any earlier words in the
        // text are discarded along with it.
        if (!ok) {
            serial_detail::FailCode(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    *dcb = result;
    // An empty or all-blank text reaches here without any word and succeeds with the block
    // unchanged.
    return TRUE;
}

}  // namespace plat
