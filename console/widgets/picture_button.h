// A picture key of the keypad: shows the picture of its artwork when there is
// one, else a plain drawn key with its face text.
#pragma once

#include <QAbstractButton>
#include <QString>

namespace voltiq {

class PictureButton : public QAbstractButton {
    Q_OBJECT

public:
    // `artwork` is a resource path of an SVG picture (may be empty).
    PictureButton(const QString& face, const QString& artwork, QWidget* parent = nullptr);

    bool HasPicture() const { return has_picture_; }
    QSize sizeHint() const override { return {40, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString artwork_;
    bool has_picture_ = false;
};

}  // namespace voltiq
