// The console's own pictures: SVG files compiled into the program
// (":/voltiq/<name>.svg"), rendered at the size a control asks for.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// Makes the compiled-in pictures available; safe to call more than once.
void InitArtwork();
// The picture `name` (no folder, no ".svg") at `size`; an empty picture when
// there is no such artwork.
QPixmap RenderArtwork(const QString& name, QSize size);
QIcon ArtworkIcon(const QString& name);
