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

// Built for every frame each way, so no formatting call per byte.
QString TraceLine(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString line(static_cast<qsizetype>(count * 3), Qt::Uninitialized);
    QChar* out = line.data();
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = QLatin1Char(kHex[bytes[i] >> 4]);
        *out++ = QLatin1Char(kHex[bytes[i] & 0x0F]);
        *out++ = QLatin1Char(' ');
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
