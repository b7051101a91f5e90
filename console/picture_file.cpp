/*
 * Reads through an opened regular file rather than the path, then turns the decoded image into a
 * pixmap.
 */
#include "picture_file.h"

#include <QImage>
#include <QImageReader>

#include "data/regular_file.h"

std::optional<QPixmap> ReadPictureFile(const QString& path) {
    const data::OpenedFile opened = data::OpenRegularFile(path);
    if (!opened.file) {
        return std::nullopt;
    }
    QImage picture;
    if (!QImageReader(opened.file.get()).read(&picture)) {
        return std::nullopt;
    }
    return QPixmap::fromImage(picture);
}
