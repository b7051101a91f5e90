// What the recording link library saw, in order, stamped with the
// platform's tick count (the virtual clock in the tests).
#pragma once

#include <cstdint>
#include <vector>

struct RecordedCall {
    enum class Kind { Open, Close, Write };
    Kind kind = Kind::Write;
    std::uint32_t tick = 0;
    std::vector<std::uint8_t> bytes;  // Write: the frame; Open: the five arguments
};

struct RecordingLink {
    std::vector<RecordedCall> calls;
    int openResult = 1;  // what OpenComm answers
    void* window = nullptr;
};
