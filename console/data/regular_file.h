// Opening a file the program reads by name. Only a regular file is read: a
// FIFO would block the open (and the GUI thread with it) until a writer
// comes, and a device such as /dev/zero would never end.
#pragma once

#include <QFile>
#include <QString>
#include <memory>

namespace data {

struct OpenedFile {
    std::unique_ptr<QFile> file;  // open for reading; null when refused
    QString error;                // why it was refused, the system's text
    bool missing = false;         // refused because nothing is at the path
};

// Opens `path` for reading when it names a regular file (a symbolic link to
// one included). Never blocks on what the path names.
OpenedFile OpenRegularFile(const QString& path);

}  // namespace data
