/*
 * Turns the compiled-in SVG pictures into pixmaps or icons by resource path. Each entry point
 * first registers the resource bundle.
 */
#include "widgets/artwork.h"

#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as the resource initialiser requires.
static void InitVoltiqResources() {
    Q_INIT_RESOURCE(voltiq);
}

void InitArtwork() {
    // A function-local static is initialised only once, so the bundle is registered a single time
    // however often this runs.
    static const bool done = (InitVoltiqResources(), true);
    (void)done;
}

QPixmap RenderArtwork(const QString& name, QSize size) {
    InitArtwork();
    QSvgRenderer renderer(QStringLiteral(":/voltiq/%1.svg").arg(name));
    // An unreadable file or an empty size both give a null pixmap.
    if (!renderer.isValid() || size.isEmpty()) {
        return {};
    }
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

QIcon ArtworkIcon(const QString& name) {
    InitArtwork();
    return QIcon(QStringLiteral(":/voltiq/%1.svg").arg(name));
}
