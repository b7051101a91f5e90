// Build step: renders one of the console's SVG pictures to a 24-bit bitmap
// (the format the program reads from its folder).
// Usage: render_picture <in.svg> <width> <height> <background #rrggbb> <out.bmp>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s in.svg width height background out.bmp\n", argv[0]);
        return 2;
    }
    // No display is needed to draw into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    QImage image(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt(),
                 QImage::Format_RGB888);
    image.fill(QColor(QString::fromLatin1(argv[4])));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    if (!image.save(QString::fromLocal8Bit(argv[5]), "BMP")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[5]);
        return 1;
    }
    return 0;
}
