// The rows that the console hands to the data module, field for field.
#pragma once

#include <QString>
#include <cstdint>

#include "data/short_text.h"

// One PowerData row: a measurement of the selected supply.
struct TSaveRecords {
    QString PowerName;
    std::uint8_t PowerAdd = 0;
    double iCurrent = 0;  // A
    double iVoltage = 0;  // V
    double iPower = 0;    // W
    QString uDateTime;    // see data/date_time_text.h
};

// One UserEvent row: a log-in or log-out.
struct TUserEvent {
    data::ShortText<20> uName;
    QString uDate;
    QString uTime;
    data::ShortText<131> Event;
};

// One usercfg row as it is seeded. uPassword is the password itself; the
// data module stores only its hash.
struct TUserinfo {
    data::ShortText<20> username;
    data::ShortText<20> uPassword;
    QString uDate;
    QString uTime;
    QString uType;
};

// One PowerCfg row: a registered supply and its limits.
struct TPowerCfgRow {
    std::int32_t ID = 0;
    data::ShortText<30> PowerName;
    std::uint8_t PowerAdd = 0;
    double CurUp = 0;    // A
    double VolCfg = 0;   // V
    double PowerUp = 0;  // W
};
