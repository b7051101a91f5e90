// The INI reader and writer: a file read and written back unchanged keeps every byte; a value
// set is read back (blanks around it trimmed, matching quotes taken off) from the object and
// from the file saved and read again; a refused change changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/ini_file.h"

namespace {

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

QString ValueAsRead(const QString& written) {
    const QString t = written.trimmed();
    if (t.size() >= 2 && (t.front() == u'"' || t.front() == u'\'') && t.back() == t.front()) {
        return t.mid(1, t.size() - 2);
    }
    return t;
}

// A name that the file can hold and find again as it is spelled.
bool Findable(const QString& name, const QString& forbidden) {
    if (name.trimmed() != name || name.isEmpty()) {
        return false;
    }
    for (const QChar c : forbidden) {
        if (name.contains(c)) {
            return false;
        }
    }
    return !name.startsWith(u';') && !name.startsWith(u'[');
}

QString Path() {
    static const auto dir = std::make_unique<QTemporaryDir>(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/ini-fuzz-XXXXXX")
                                                  : QString());
    return dir->filePath(QStringLiteral("Config.ini"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string original = in.ConsumeRandomLengthString(4096);
    {
        QFile file(Path());
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(file.write(original.data(), static_cast<qint64>(original.size())) ==
                static_cast<qint64>(original.size()));
    }
    data::IniFile ini = data::IniFile::Load(Path());
    Require(ini.Bytes() == QByteArray::fromStdString(original));

    for (int change = 0; change < 4 && in.remaining_bytes() > 0; ++change) {
        const QString section = QString::fromStdString(in.ConsumeRandomLengthString(24));
        const QString key = QString::fromStdString(in.ConsumeRandomLengthString(24));
        const QString value = QString::fromStdString(in.ConsumeRandomLengthString(64));
        const QByteArray before = ini.Bytes();
        if (!ini.SetValue(section, key, value)) {
            Require(ini.Bytes() == before);
            continue;
        }
        if (Findable(section, QStringLiteral("]")) && Findable(key, QStringLiteral("="))) {
            Require(ini.Value(section, key) == ValueAsRead(value));
        }
    }
    Require(ini.Save());
    const data::IniFile again = data::IniFile::Load(Path());
    Require(again.Bytes() == ini.Bytes());
    return 0;
}
