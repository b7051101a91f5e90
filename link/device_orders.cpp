// The library's own frames: order frames by type code, the automatic off order that follows an
// order with non-zero data, and the polling of addresses 1 to MaxPollAddress. All of it runs on
// the thread that loaded the library, from the exports or from the window's timers.
#include <algorithm>
#include <span>

#include "comm_wnd.h"
#include "frame_format.h"
#include "platform/clock.h"
#include "platform/messages.h"

namespace {

constexpr int POLL_CURRENT_ADDRESS_TYPE = 0xff0000;
constexpr int OFF_COMMAND = 255;

// What one order type asks for.
struct Order {
    enum class Kind { Frame, StartPolling, SelectAddress, PollCurrent };
    enum class AutoOff { Keep, Arm, Stop };

    Kind kind = Kind::Frame;
    int command = 0;
    int data = 0;
    AutoOff autoOff = AutoOff::Keep;
    int address = 0;  // for SelectAddress
};

Order OrderFor(int type) {
    using Kind = Order::Kind;
    using AutoOff = Order::AutoOff;
    switch (type) {
        case 1:
            return {Kind::Frame, 255, 1, AutoOff::Arm};
        case 2:
            return {Kind::Frame, 15, 0, AutoOff::Stop};
        case 3:
            return {Kind::Frame, 2, 0, AutoOff::Stop};
        case 4:
            return {Kind::Frame, 2, 2, AutoOff::Arm};
        case 5:
            return {Kind::Frame, 28, 0};
        case 6:
            return {Kind::Frame, 28, 4};
        case 7:
            return {Kind::Frame, 28, 8};
        case 8:
            return {Kind::Frame, 28, 16};
        case 9:
            return {Kind::StartPolling};
        case POLL_CURRENT_ADDRESS_TYPE:
            return {Kind::PollCurrent};
        default:
            break;
    }
    if (type >= 10 && type <= 17) {
        const int bit = 1 << (type - 10);
        return {Kind::Frame, bit, bit};
    }
    if (type >= 20 && type <= 27) {
        return {Kind::Frame, 1 << (type - 20), 0};
    }
    if (type >= 28 && type <= 31) {
        return {.kind = Kind::SelectAddress, .address = type - 27};
    }
    if (type > 255) {
        return {Kind::Frame, (type >> 8) & 0xFF, type & 0xFF};
    }
    return {Kind::Frame, 0, 0};
}

}  // namespace

void CommWnd::DispatchOrder(int type) {
    ResendCount = 0;
    // Every order stops the own polling; only type 9 starts it again.
    StopOwnPolling();
    const Order order = OrderFor(type);
    switch (order.kind) {
        case Order::Kind::StartPolling:
            StartOwnPolling();
            return;
        case Order::Kind::SelectAddress:
            CurrentAddress = order.address;
            return;
        case Order::Kind::PollCurrent:
            PollCurrentAddress();
            return;
        case Order::Kind::Frame:
            break;
    }
    if (order.autoOff == Order::AutoOff::Arm) {
        ArmAutoOff();
    } else if (order.autoOff == Order::AutoOff::Stop) {
        StopAutoOff();
    }
    SendOrderFrame(order.command, order.data);
}

void CommWnd::SetMaxPollAddress(int highest) {
    // 0 or less needs no clamp: the polling wraps to address 1 past it.
    MaxPollAddress = std::min(highest, MAX_POLL_ADDRESS);
}

void CommWnd::SetAutoOffExclusions(int count, const int* addresses) {
    ExclusionCount = std::min(count, STAMP_ADDRESSES);
    ExclusionsOn = count > 0 ? 1 : 0;
    if (count > 0) {
        std::copy_n(addresses, ExclusionCount, AutoOffExclusions.begin());
    }
}

void CommWnd::SendOrderFrame(int command, int data) {
    SendOrderFrameTo(CurrentAddress, command, data);
}

void CommWnd::SendOrderFrameTo(int address, int command, int data) {
    TransmitBuiltFrame(address, ORDER_COMMAND, static_cast<plat::BYTE>(command),
                       static_cast<plat::BYTE>(data));
    // Whether or not the link was open: a closed link drops the frame, not the off order.
    ApplyStampRule(address, data);
}

void CommWnd::PollCurrentAddress() {
    TransmitBuiltFrame(CurrentAddress, ADDRESS_POLL_COMMAND, 0, 0);
}

void CommWnd::PollNextAddress() {
    if (++PollCounters[PollAddress] > POLLS_PER_ADDRESS) {
        PollCounters[PollAddress] = 0;
        PollAddress += 1;
        if (PollAddress > MaxPollAddress) {
            PollAddress = 1;
        }
        PollCounters[PollAddress] = 0;
    }
    TransmitBuiltFrame(PollAddress, ADDRESS_POLL_COMMAND, 0, 0);
}

void CommWnd::StartOwnPolling() {
    OwnPollingOn = plat::SetTimer(WindowHandle, TIMER_POLL, TIMER_POLL_MS) != 0;
}

void CommWnd::StopOwnPolling() {
    plat::KillTimer(WindowHandle, TIMER_POLL);
    OwnPollingOn = false;
}

void CommWnd::TransmitBuiltFrame(int address, plat::BYTE command, plat::BYTE byte3,
                                 plat::BYTE byte4) {
    // Built where resends read it; the store may still hold a longer frame of the host's.
    std::fill_n(ResendStore.begin(), FRAME_LENGTH, plat::BYTE{0});
    ResendStore[0] = portix::kFrameStart;
    ResendStore[ADDRESS_BYTE] = static_cast<plat::BYTE>(address);
    ResendStore[COMMAND_BYTE] = command;
    ResendStore[3] = byte3;
    ResendStore[4] = byte4;
    ResendStore[portix::kCheckByteAt] =
        portix::CheckByte(std::span(ResendStore.data(), FRAME_LENGTH));
    TransmitFrame(ResendStore.data(), FRAME_LENGTH);
}

// ---- automatic off order ------------------------------------------------------------------

void CommWnd::ApplyStampRule(int address, int data) {
    const bool stamped = address >= 0 && address < STAMP_ADDRESSES;
    if (data != 0) {
        if (stamped) {
            AutoOffStamps[address] = plat::GetTickCount();
            AutoOffPending[address] = true;
        }
        ArmAutoOff();
    } else if (stamped) {
        AutoOffStamps[address] = 0;
        AutoOffPending[address] = false;
    }
}

void CommWnd::ArmAutoOff() {
    if (!AutoOffRunning) {
        AutoOffRunning = plat::SetTimer(WindowHandle, TIMER_AUTO_OFF, TIMER_AUTO_OFF_MS) != 0;
    }
}

void CommWnd::StopAutoOff() {
    plat::KillTimer(WindowHandle, TIMER_AUTO_OFF);
    AutoOffRunning = false;
}

bool CommWnd::IsExcludedFromAutoOff(int address) const {
    if (ExclusionsOn != 1) {
        return false;
    }
    const auto listed = AutoOffExclusions.begin() + ExclusionCount;
    return std::find(AutoOffExclusions.begin(), listed, address) != listed;
}

void CommWnd::ScanAutoOff() {
    const plat::DWORD now = plat::GetTickCount();
    bool anyPending = false;
    for (int address = 1; address <= AUTO_OFF_LAST_ADDRESS; ++address) {
        if (IsExcludedFromAutoOff(address) || !AutoOffPending[address]) {
            continue;
        }
        anyPending = true;
        // Unsigned: the tick count wraps after 49.7 days.
        if ((now - AutoOffStamps[address]) / 1000 > AUTO_OFF_SECONDS) {
            AutoOffStamps[address] = 0;
            AutoOffPending[address] = false;
            if (address != AUTO_OFF_SPARED_ADDRESS) {
                SendOrderFrameTo(address, OFF_COMMAND, 0);
                // The serial port keeps a single frame waiting: a frame handed over before it
                // has taken this one would replace it. So one off order per tick (the other
                // due addresses keep their stamps for the following ticks), and a poll due at
                // the same moment waits one poll interval, which leaves the supply that long
                // to answer.
                if (OwnPollingOn) {
                    StartOwnPolling();
                }
                break;
            }
        }
    }
    // An address cleared in this tick still counted: the timer stops one tick later.
    if (!anyPending) {
        StopAutoOff();
    }
}
