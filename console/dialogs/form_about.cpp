/*
 * Shows a fixed-size About dialog with the product name and version on a raised panel, and an OK
 * button that accepts it. Every widget sits at a fixed pixel position inside the 294 by 228 client
 * area, with no layout. Once built, the window is centred on the primary screen.
 */
#include "dialogs/form_about.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace dialogs {

namespace {

constexpr int kClientWidth = 294;
constexpr int kClientHeight = 228;

// Captions are shown as plain text, and the geometry is absolute because the dialog places its
// widgets by hand.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& rect) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About this system"));
    setFixedSize(kClientWidth, kClientHeight);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(8, 8, kClientWidth - 16, 161);

    ProductName = MakeLabel(panel, QStringLiteral("ProductName"), QStringLiteral("Voltiq"),
                            QRect(16, 28, kClientWidth - 48, 44));
    QFont name(QStringLiteral("Times New Roman"));
    name.setPixelSize(29);
    name.setBold(true);
    name.setItalic(true);
    ProductName->setFont(name);
    QPalette navy = ProductName->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    ProductName->setPalette(navy);

    Label3 = MakeLabel(panel, QStringLiteral("Label3"), QStringLiteral("Ver: 3.4"),
                       QRect(16, 96, kClientWidth - 48, 20));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // Centred across the window: (294 - 75) / 2 gives 109 under integer division.
    OKButton->setGeometry((kClientWidth - 75) / 2, 182, 75, 28);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(OKButton); });

    // With no primary screen, the dialog keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

void TFormAbout::OKButtonClick(QObject* Sender) {
    (void)Sender;
    accept();
}

}  // namespace dialogs
