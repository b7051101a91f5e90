/*
 * Reads and writes Config.ini through IniFile, mostly in its [Config] section. Every reader goes
 * through Read(), which reuses the reading a Loaded() copy keeps or loads the file afresh.
 * Integers are parsed by ParseWholeNumber, and a missing or non-numeric value falls back to the
 * default. Each writer loads the file anew, sets its keys and saves, returning false when a step
 * fails. FloatText formats the values written as floating point.
 */
#include "data/config_ini.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <utility>

#include "data/ini_file.h"
#include "data/short_text.h"
#include "data/whole_number.h"

namespace data {

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kLogo = QStringLiteral("LOGO");
const QString kUsers = QStringLiteral("Users");
const QString kAlias = QStringLiteral("Alias");

int ReadInteger(const IniFile& ini, const QString& section, const QString& key, int fallback) {
    // With an empty default, a missing key and a non-numeric one fall back alike: Baud=fast reads
    // as the fallback.
    return ParseWholeNumber(ini.ReadString(section, key, QString())).value_or(fallback);
}

bool ReadBool(const IniFile& ini, const QString& section, const QString& key, bool fallback) {
    // Any nonzero whole number is true, so Use800X600=2 reads as true; a word such as yes reads as
    // the fallback.
    return ReadInteger(ini, section, key, fallback ? 1 : 0) != 0;
}

}  // namespace

QString FloatText(double value) {
    // Whole values within the exactly representable range print as integers.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

ConfigIni::ConfigIni(QString folder) : path_(std::move(folder) + u'/' + kFileName) {}

bool ConfigIni::Exists() const {
    return QFileInfo::exists(path_);
}

// The copy shares a single IniFile through the shared_ptr, so all its readers see one snapshot,
// while the original still reads afresh each time.
ConfigIni ConfigIni::Loaded() const {
    ConfigIni loaded = *this;
    loaded.loaded_ = Read();
    return loaded;
}

std::shared_ptr<const IniFile> ConfigIni::Read() const {
    return loaded_ ? loaded_ : std::make_shared<const IniFile>(IniFile::Load(path_));
}

CommSettings ConfigIni::LoadCommSettings(int pollInterval, int powSetting) const {
    CommSettings s;
    s.pollInterval = pollInterval;
    s.powSetting = powSetting;
    const std::shared_ptr<const IniFile> file = Read();
    const IniFile& ini = *file;
    if (ini.Existed()) {
        const int speed = ReadInteger(ini, kConfig, QStringLiteral("Speed"), 400);
        // Out-of-range values become 200, not the nearest bound: 150 gives 200 and 1200 gives 200.
        // A missing Speed gives 400, which is in range and so kept.
        s.pollInterval = (speed < 200 || speed > 1000) ? 200 : speed;
        // The current Com1 is the fallback; only the first 5 characters of the value are kept, and
        // an empty value becomes Com1 below.
        s.portName = CutText(ini.ReadString(kConfig, QStringLiteral("Port"), s.portName), 5);
        s.configuredBaud = ReadInteger(ini, kConfig, QStringLiteral("Baud"), 9600);
        s.supplyAddress = ReadInteger(ini, kConfig, QStringLiteral("Power_Add"), 0);
        s.volSetting = ReadInteger(ini, kConfig, QStringLiteral("Last_Vol"), 100);
        s.curSetting = ReadInteger(ini, kConfig, QStringLiteral("Last_Cur"), 0);
        // Once the file exists, every field comes from it or from this reader's default, so the
        // values passed in survive only a missing file. For example, a powSetting of 500 becomes
        // 108000 when there is no Last_Pow key.
        s.powSetting = ReadInteger(ini, kConfig, QStringLiteral("Last_Pow"), 108000);
    }
    if (s.portName.isEmpty()) {
        s.portName = QStringLiteral("Com1");
    }
    return s;
}

MeterMaxima ConfigIni::ReadMeterMaxima() const {
    const std::shared_ptr<const IniFile> file = Read();
    const IniFile& ini = *file;
    const MeterMaxima defaults;
    auto read = [&](const QString& key, int fallback) {
        const int v = ReadInteger(ini, kConfig, key, fallback);
        // A missing key and an explicit 0 both give the default; -5 stays -5.
        return v == 0 ? fallback : v;
    };
    return {read(QStringLiteral("Vol_Max"), defaults.vol),
            read(QStringLiteral("Cur_Max"), defaults.cur),
            read(QStringLiteral("Pow_Max"), defaults.pow)};
}

bool ConfigIni::ReadUse800X600() const {
    return ReadBool(*Read(), kConfig, QStringLiteral("Use800X600"), false);
}

QString ConfigIni::ReadLogoName(const QString& currentCaption) const {
    return Read()->ReadString(kLogo, QStringLiteral("logoname"), currentCaption);
}

QString ConfigIni::ReadDefaultUserPassword() const {
    const QString value =
        Read()->ReadString(kUsers, QStringLiteral("DefaultUserPassword"), QString());
    // An empty password would seed accounts that anyone can enter.
    return value.isEmpty() ? kDefaultUserPassword : CutText(value, 20);
}

QString ConfigIni::ReadPowerDbFolder() const {
    QString value = Read()->ReadString(kAlias, QStringLiteral("PowerDb"), QString());
    value = value.trimmed();
    if (value.isEmpty()) {
        value = QStringLiteral("PowerDb");
    }
    const QDir programFolder = QFileInfo(path_).absoluteDir();
    // A relative value resolves against the folder that holds Config.ini, an absolute one stands
    // as it is, and cleanPath folds away the . and .. parts: ../Db under /opt/app gives /opt/Db.
    return QDir::cleanPath(programFolder.absoluteFilePath(value));
}

std::optional<ComSettingFields> ConfigIni::ReadComSettingFields() const {
    const std::shared_ptr<const IniFile> file = Read();
    const IniFile& ini = *file;
    if (!ini.Existed()) {
        return std::nullopt;
    }
    ComSettingFields f;
    // Port and Baud come back as raw text, not parsed or trimmed; note that the Port fallback here
    // is lowercase com1.
    f.port = ini.ReadString(kConfig, QStringLiteral("Port"), QStringLiteral("com1"));
    f.baud = ini.ReadString(kConfig, QStringLiteral("Baud"), QStringLiteral("9600"));
    f.powerAdd = ReadInteger(ini, kConfig, QStringLiteral("Power_Add"), 0);
    return f;
}

bool ConfigIni::WriteCloseSettings(const CloseSettings& s) const {
    IniFile ini = IniFile::Load(path_);
    // Last_Vol and Last_Cur are always written as 100 and 0, not taken from s. Speed, Baud and
    // Power_Add are written as integer text, and the remaining numbers through FloatText.
    const std::pair<QString, QString> keys[] = {
        {QStringLiteral("Speed"), QString::number(s.pollInterval)},
        {QStringLiteral("Port"), s.portName.str()},
        {QStringLiteral("Baud"), QString::number(s.configuredBaud)},
        {QStringLiteral("Power_Add"), QString::number(s.supplyAddress)},
        {QStringLiteral("Last_Vol"), QString::number(100)},
        {QStringLiteral("Last_Cur"), FloatText(0)},
        {QStringLiteral("Last_Pow"), FloatText(s.powSetting)},
        {QStringLiteral("Vol_Max"), FloatText(s.volMax)},
        {QStringLiteral("Cur_Max"), FloatText(s.curMax)},
        {QStringLiteral("Pow_Max"), FloatText(s.powMax)},
        {QStringLiteral("Use800X600"), s.use800X600 ? QStringLiteral("1") : QStringLiteral("0")},
    };
    // A refused value (a line break) loses only its own key, not the others.
    bool all = true;
    for (const auto& [key, value] : keys) {
        // The call comes before && all, so every key is set even after one is refused; in the
        // reverse order the rest would be skipped.
        all = ini.SetValue(kConfig, key, value) && all;
    }
    // Save runs even when a key was refused, so the accepted keys are still written.
    return ini.Save() && all;
}

bool ConfigIni::WriteComSettingFields(const ComSettingFields& f) const {
    IniFile ini = IniFile::Load(path_);
    // The && chain stops at the first refused value, before Save, so the file is then left
    // unwritten.
    return ini.SetValue(kConfig, QStringLiteral("Port"), f.port) &&
           ini.SetValue(kConfig, QStringLiteral("Baud"), f.baud) &&
           ini.SetValue(kConfig, QStringLiteral("Power_Add"), QString::number(f.powerAdd)) &&
           ini.SetValue(kConfig, QStringLiteral("Speed"), QString::number(f.interval)) &&
           ini.Save();
}

bool ConfigIni::WritePowerAdd(int address) const {
    IniFile ini = IniFile::Load(path_);
    // A refused address skips Save, so the file is left as it was.
    return ini.SetValue(kConfig, QStringLiteral("Power_Add"), QString::number(address)) &&
           ini.Save();
}

}  // namespace data
