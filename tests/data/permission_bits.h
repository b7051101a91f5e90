// The permission bits of files, as `ls -l` shows them, for the tests of the
// files that hold password hashes.
#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <map>
#include <string>

// 0 when the file cannot be read.
inline unsigned PermissionBits(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every file of `folder` by name, with its permission bits.
inline std::map<std::string, unsigned> PermissionBitsOfFiles(const QString& folder) {
    std::map<std::string, unsigned> bits;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        bits[name.toStdString()] = PermissionBits(QDir(folder).filePath(name));
    }
    return bits;
}
