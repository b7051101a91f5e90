/*
 * Renders two fixed vector drawings into square pixmaps of the size asked for. Both pictures share
 * Render, so they differ only in their drawing.
 */
#include "dialogs/users/user_pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace dialogs::users {

namespace {

QPixmap Render(const char* svg, int size) {
    QPixmap pixmap(size, size);
    // The area the drawing leaves untouched stays see-through.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer{QByteArray(svg)};
    QPainter painter(&pixmap);
    // The 32 by 32 viewBox is stretched over the whole pixmap. With size 64, for example, each
    // unit becomes two pixels.
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QPixmap UserPicture(int size) {
    return Render(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<circle cx="16" cy="11" r="6.5" fill="#26a69a" stroke="#00695c" stroke-width="1.5"/>
<path d="M4 29 C4 21 9 18.5 16 18.5 C23 18.5 28 21 28 29 Z" fill="#26a69a"
 stroke="#00695c" stroke-width="1.5"/></svg>)",
                  size);
}

QPixmap KeyPicture(int size) {
    return Render(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<circle cx="10" cy="16" r="6.5" fill="none" stroke="#ffb300" stroke-width="3.5"/>
<path d="M16 16 H29 M24 16 V21 M28 16 V20" fill="none" stroke="#ffb300" stroke-width="3.5"
 stroke-linecap="round"/></svg>)",
                  size);
}

}  // namespace dialogs::users
