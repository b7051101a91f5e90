// A decimal number field: takes only digits, signs and the decimal
// separator, and shows its value in 0..1000 with two decimals whenever a
// value is set or the field is left. A text that is no number reads as 0.
#pragma once

#include <QChar>
#include <QLineEdit>

namespace voltiq {

class FloatNumberEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr double kMin = 0;
    static constexpr double kMax = 1000;

    explicit FloatNumberEdit(QWidget* parent = nullptr);

    double Value() const;
    // Brings `value` into range and shows it with two decimals; the change
    // signal fires only when the text changes.
    void SetValue(double value);

    // The text shown for `value`, with `sep` as the decimal separator.
    static QString ValueText(double value, QChar sep);
    // `text` as a number, 0 when it is none.
    static double TextValue(const QString& text, QChar sep);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QChar sep_;
};

}  // namespace voltiq
