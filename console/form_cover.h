// The splash window: a borderless picture in the middle of the screen.
#pragma once

#include <QWidget>

class QLabel;

class TFormCover : public QWidget {
    Q_OBJECT

public:
    // Shows "Cover.bmp" of the current folder when it can be read, else the
    // program's own cover picture.
    explicit TFormCover(QWidget* parent = nullptr);

    // Shows the window and paints it before returning.
    void ShowPainted();

    QLabel* ImageCover = nullptr;
};
