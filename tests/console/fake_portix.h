// What the fake link library records, as the tests read it.
#pragma once

struct FakePortixCalls {
    void* window = nullptr;
    int openArgs[5] = {0, 0, 0, 0, 0};
    int opens = 0;
    int closes = 0;
    int writes = 0;
    int lastWriteLength = 0;
    unsigned char lastWrite[128] = {};
};
