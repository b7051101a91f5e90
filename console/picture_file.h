// A picture the program reads by name (the cover, the logo).
#pragma once

#include <QPixmap>
#include <QString>
#include <optional>

// The picture in the regular file `path`; none when there is no such file or
// it holds no picture Qt can read.
std::optional<QPixmap> ReadPictureFile(const QString& path);
