// Texts and looks of the link as the main window shows them: the status
// panel's alternating texts, its three looks, the clock, the trace line, and
// the port number taken from the configured port name.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace device {

inline const QString SENDING_TEXT = QStringLiteral("Sending ...");
inline const QString SENDING_TEXT_ALT = QStringLiteral("Sending  ...");
inline const QString RECEIVING_TEXT = QStringLiteral("Receiving ...");
inline const QString RECEIVING_TEXT_ALT = QStringLiteral("Receiving  ...");
inline const QString STOP_TEXT = QStringLiteral("Stop ...");
inline const QString OPEN_FAILED_TEXT = QStringLiteral("Failed to open COM !");

// Each frame written or notified flips the panel between the two forms, so
// the operator sees traffic even when the values stand still.
QString NextSendingText(const QString& current);
QString NextReceivingText(const QString& current);

enum class LinkLook {
    Stopped,  // poll timer off: black, stop icon
    Good,     // polling, a reply within 3000 ms: lime, tick icon
    Lost,     // polling, no reply for longer: red, error icon
};

constexpr LinkLook LinkLookOf(bool pollTimerOn, bool linkLost) {
    if (!pollTimerOn) {
        return LinkLook::Stopped;
    }
    return linkLost ? LinkLook::Lost : LinkLook::Good;
}

// "2026-12-5 08:31:07 PM": day without a leading zero, twelve-hour clock.
QString ClockText(const QDateTime& when);

// The bytes as two-digit hexadecimal numbers, each followed by a blank.
QString TraceLine(const std::uint8_t* bytes, std::size_t count);

// The number in the 4th and 5th characters of a port name ("Com1" 1,
// "COM12" 12); nothing when they are not a number.
std::optional<int> PortNumberOf(const QString& portName);

}  // namespace device
