/*
 * Holds a decimal number as text in the locale's decimal separator: the validator lets only
 * digits, signs and that separator through, ValueText formats with two decimals and TextValue
 * parses back, each swapping the separator with '.'. Value() reads the text unclamped, e.g. "-5"
 * gives -5; SetValue and leaving the field rewrite it clamped.
 */
#include "widgets/float_number_edit.h"

#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cmath>

namespace voltiq {

FloatNumberEdit::FloatNumberEdit(QWidget* parent)
    : QLineEdit(parent), sep_(QLocale().decimalPoint().at(0)) {
    const QString allowed = QStringLiteral("[0-9+\\-") + QRegularExpression::escape(QString(sep_)) +
                            QStringLiteral("]*");
    setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), this));
    setText(ValueText(0, sep_));
}

double FloatNumberEdit::Value() const {
    return TextValue(text(), sep_);
}

void FloatNumberEdit::SetValue(double value) {
    const QString shown = ValueText(value, sep_);
    if (shown != text()) {
        setText(shown);
    }
}

QString FloatNumberEdit::ValueText(double value, QChar sep) {
    // NaN would pass through std::clamp unchanged, so non-finite values show as 0; e.g. 1234.5
    // with ',' becomes "1000,00".
    if (!std::isfinite(value)) {
        value = 0;
    }
    QString text = QString::number(std::clamp(value, kMin, kMax), 'f', 2);
    text.replace(QLatin1Char('.'), sep);
    return text;
}

double FloatNumberEdit::TextValue(const QString& text, QChar sep) {
    QString plain = text;
    plain.replace(sep, QLatin1Char('.'));
    bool ok = false;
    // The C locale parses the '.' form whatever the user's locale; an empty text or misplaced
    // signs fail and give 0.
    const double value = QLocale::c().toDouble(plain, &ok);
    return ok && std::isfinite(value) ? value : 0;
}

void FloatNumberEdit::focusOutEvent(QFocusEvent* event) {
    SetValue(Value());
    QLineEdit::focusOutEvent(event);
}

}  // namespace voltiq
