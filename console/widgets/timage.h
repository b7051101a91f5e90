// A picture control: shows one picture stretched to its size and reports
// clicks. "Copying" a picture between two of them is SetPicture(Picture()).
#pragma once

#include <QLabel>
#include <QPixmap>

class TImage : public QLabel {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    QPixmap Picture() const { return pixmap(); }
    void SetPicture(const QPixmap& picture) { setPixmap(picture); }
    // Renders an SVG of the resources (":/voltiq/<name>.svg") at this size.
    void LoadArtwork(const QString& name);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
