// A rotary knob on QDial. Any mouse button pressed on it and released counts
// as a release; its range can change without reporting a change of position.
#pragma once

#include <QDial>

namespace voltiq {

class KnobWheel : public QDial {
    Q_OBJECT

public:
    explicit KnobWheel(QWidget* parent = nullptr);

    // New range; the position is clamped into it silently.
    void SetRangeSilently(int min, int max);
    // Moves the knob without reporting a change.
    void SetPositionSilently(int position);

signals:
    // A mouse button that was pressed on the knob was released.
    void mouseUp();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::MouseButtons pressed_;
};

}  // namespace voltiq
