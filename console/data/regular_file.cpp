#include "data/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace data {

OpenedFile OpenRegularFile(const QString& path) {
    OpenedFile opened;
    // Non-blocking, so that a FIFO opens at once instead of waiting for a
    // writer; the type is then checked on the open descriptor, not on the
    // path, so nothing can be swapped in between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        opened.missing = error == ENOENT || error == ENOTDIR;
        opened.error = QString::fromLocal8Bit(std::strerror(error));
        return opened;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        opened.error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(status.st_mode)) {
        opened.error = QStringLiteral("it is not a regular file");
        ::close(fd);
        return opened;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        opened.error = file->errorString();
        ::close(fd);
        return opened;
    }
    opened.file = std::move(file);
    return opened;
}

}  // namespace data
