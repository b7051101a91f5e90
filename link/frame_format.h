// The device frame as both ends of the link read it: the link library, which
// assembles received bytes into frames, and the console, which builds the
// frames it sends and checks the replies. One definition, so the two cannot
// drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "portix.h"

namespace portix {

// Index of the check byte, the last byte of a frame.
inline constexpr std::size_t kCheckByteAt = kFrameLength - 1;

// The check byte of a frame: the low byte of the sum of bytes 0..24 (of the
// bytes given, when fewer).
constexpr std::uint8_t CheckByte(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size() < kCheckByteAt ? bytes.size() : kCheckByteAt;
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(sum);
}

// True when `bytes` hold at least a frame's length and byte 25 is the check
// byte of bytes 0..24.
constexpr bool CheckByteMatches(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= static_cast<std::size_t>(kFrameLength) &&
           bytes[kCheckByteAt] == CheckByte(bytes);
}

}  // namespace portix
