/*
 * A fixed 422 by 263 frameless splash window, centred on the primary screen. It shows built-in
 * artwork, replaced by Cover.bmp when that file can be read. ShowPainted shows the window and
 * paints it before returning.
 */
#include "form_cover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "picture_file.h"
#include "widgets/artwork.h"

namespace {
constexpr int kClientWidth = 422;
constexpr int kClientHeight = 263;
// How long to wait for the window system to show the splash before it is
// painted anyway.
constexpr int kExposeWaitMs = 500;
}  // namespace

TFormCover::TFormCover(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormCover"));
    setFixedSize(kClientWidth, kClientHeight);
    ImageCover = new QLabel(this);
    ImageCover->setObjectName(QStringLiteral("ImageCover"));
    ImageCover->setGeometry(rect());
    ImageCover->setScaledContents(true);
    // The artwork is set first, so a missing or unreadable file still leaves a picture.
    ImageCover->setPixmap(RenderArtwork(QStringLiteral("cover"), size()));
    // Relative: the current folder, not the program's.
    if (const auto cover = ReadPictureFile(QStringLiteral("Cover.bmp"))) {
        ImageCover->setPixmap(*cover);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Example: on a 1920 by 1080 screen, the screen centre (959,539) minus the window centre
        // (210,131) moves the window to (749,408).
        move(screen->geometry().center() - rect().center());
    }
}

void TFormCover::ShowPainted() {
    show();
    QElapsedTimer waited;
    waited.start();
    // The wait ends once the window is exposed, after 500 ms, or at once when no native window
    // exists yet.
    while (windowHandle() != nullptr && !windowHandle()->isExposed() &&
           waited.elapsed() < kExposeWaitMs) {
        // User input is held back, and each pass runs for at most 10 ms.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    // Paints immediately instead of scheduling a paint. The following call flushes any work that
    // is still pending.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
