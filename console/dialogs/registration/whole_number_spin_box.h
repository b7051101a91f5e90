// A whole-number spin edit that takes every digit typed. QSpinBox drops the
// keystroke that would leave its range, so "300" in a field of 0..255
// silently became 30. Here a number out of range stays as typed while the
// field is being edited; what happens to it then is the field's own rule:
// brought to the nearest bound when the field is left or Enter is pressed,
// or kept as typed for OK to refuse. The arrows step within the range.
#pragma once

#include <QSpinBox>

namespace dialogs::registration {

class WholeNumberSpinBox : public QSpinBox {
    Q_OBJECT

public:
    enum class OutOfRange {
        NearestBound,  // brought into the range when the field is left
        Kept,          // kept as typed, for the window's OK to refuse
    };

    WholeNumberSpinBox(int low, int high, OutOfRange outOfRange, QWidget* parent = nullptr);

    int Low() const { return low_; }
    int High() const { return high_; }

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    int low_;
    int high_;
};

}  // namespace dialogs::registration
