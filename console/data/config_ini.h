// Config.ini: the console's settings, each read with its reader's own default
// and written as decimal text. The file is opened for one operation at a time
// and never held open.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "data/short_text.h"

namespace data {

class IniFile;

// The link settings and start-up setpoints as the main window takes them.
struct CommSettings {
    int pollInterval = 400;  // ms, the interval of the poll timer
    QString portName = QStringLiteral("Com1");
    int configuredBaud = 38400;
    int supplyAddress = 0;
    int volSetting = 100;  // mV
    int curSetting = 0;    // mA
    int powSetting = 0;    // mW
};

// Full scales of the three meters.
struct MeterMaxima {
    int vol = 36;   // V
    int cur = 3;    // 0.1 A
    int pow = 108;  // W
};

// Everything the main window writes when it closes. The types bound the
// longest text of each key, for which Config.ini keeps room above its size
// bound (IniFile::kOwnKeysRoom); the numbers are written as floating point
// all the same.
struct CloseSettings {
    int pollInterval = 400;
    ShortText<5> portName;  // PortName: the reader keeps only 5 characters
    int configuredBaud = 38400;
    int supplyAddress = 0;
    int powSetting = 0;
    int volMax = 0;
    int curMax = 0;
    int powMax = 0;
    bool use800X600 = false;
};

// The fields of the communication settings window.
struct ComSettingFields {
    QString port;
    QString baud;
    int powerAdd = 0;
    int interval = 400;  // poll interval (Speed), ms
};

class ConfigIni {
public:
    static inline const QString kFileName = QStringLiteral("Config.ini");
    static inline const QString kDefaultUserPassword = QStringLiteral("5291");

    // `folder` is the program's folder; tests pass a folder of their own.
    explicit ConfigIni(QString folder);

    QString Path() const { return path_; }
    bool Exists() const;

    // The file read once: the readers of the copy returned take their keys
    // from that one reading, for a step that reads several together. The
    // writers always read the file afresh.
    ConfigIni Loaded() const;

    // With no file the link settings keep the defaults of CommSettings, and
    // the poll interval and the power setting keep the values passed in.
    // Speed outside 200..1000 becomes 200; a Port that is empty becomes
    // "Com1" and only its first 5 characters count; a Baud that is not a
    // whole number reads as missing (9600).
    CommSettings LoadCommSettings(int pollInterval, int powSetting) const;
    // 0 in the file gives the default; other values, negative ones too, stay.
    MeterMaxima ReadMeterMaxima() const;
    bool ReadUse800X600() const;
    QString ReadLogoName(const QString& currentCaption) const;
    // The password the default accounts are seeded with. Read only: the
    // program never writes it, so changing it is an edit of the file.
    QString ReadDefaultUserPassword() const;
    // The folder that the alias PowerDb names ([Alias] PowerDb=): the legacy
    // user tables. A relative path is taken from the program's folder; no key
    // means the folder PowerDb beside the program.
    QString ReadPowerDbFolder() const;
    // Nothing when the file is missing (the window keeps its design values).
    // The interval is not read: the window shows the poll interval in use,
    // which the main window writes back over Speed when it closes.
    std::optional<ComSettingFields> ReadComSettingFields() const;

    // Writers; false when the file cannot be written, or when the result
    // would be larger than the readers take (then the file stays as it was).
    bool WriteCloseSettings(const CloseSettings& s) const;
    bool WriteComSettingFields(const ComSettingFields& f) const;
    bool WritePowerAdd(int address) const;

private:
    // The reading taken by Loaded(), else a fresh one.
    std::shared_ptr<const IniFile> Read() const;

    QString path_;
    std::shared_ptr<const IniFile> loaded_;
};

// Text of a number written as floating point: whole values as plain
// integers ("108000", never "1.08e+05"), others in the shortest form.
QString FloatText(double value);

}  // namespace data
