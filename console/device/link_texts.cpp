#include "device/link_texts.h"

#include <QLocale>

namespace device {

QString NextSendingText(const QString& current) {
    return current == SENDING_TEXT ? SENDING_TEXT_ALT : SENDING_TEXT;
}

QString NextReceivingText(const QString& current) {
    return current == RECEIVING_TEXT ? RECEIVING_TEXT_ALT : RECEIVING_TEXT;
}

QString ClockText(const QDateTime& when) {
    // The C locale gives the English AM/PM markers whatever the user's locale.
    return QLocale::c().toString(when, QStringLiteral("yyyy-MM-d hh:mm:ss AP"));
}

QString TraceLine(const std::uint8_t* bytes, std::size_t count) {
    QString line;
    line.reserve(static_cast<qsizetype>(count * 3));
    for (std::size_t i = 0; i < count; ++i) {
        line += QString::asprintf("%02X ", bytes[i]);
    }
    return line;
}

std::optional<int> PortNumberOf(const QString& portName) {
    bool ok = false;
    const int number = portName.mid(3, 2).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

}  // namespace device
