#include "dialogs/registration/whole_number_spin_box.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace dialogs::registration {

namespace {

// A sign and digits, of any length; empty or a lone sign while typing.
bool WholeNumberText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]*$"));
    return pattern.match(text).hasMatch();
}

// The text's number brought into low..high; a number too long for 64 bits
// goes to the bound on its side.
int Bounded(const QString& text, int low, int high) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok) {
        return text.startsWith(u'-') ? low : high;
    }
    return static_cast<int>(std::clamp<qint64>(n, low, high));
}

bool HasDigits(const QString& text) {
    return text.contains(QRegularExpression(QStringLiteral("[0-9]")));
}

}  // namespace

WholeNumberSpinBox::WholeNumberSpinBox(int low, int high, OutOfRange outOfRange, QWidget* parent)
    : QSpinBox(parent), low_(low), high_(high) {
    // A number kept as typed must fit the spin box's own range, or Qt would
    // put the last value back when the field is left.
    if (outOfRange == OutOfRange::Kept) {
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    } else {
        setRange(low, high);
    }
    setValue(low);
}

QValidator::State WholeNumberSpinBox::validate(QString& text, int&) const {
    if (!WholeNumberText(text)) {
        return QValidator::Invalid;
    }
    if (!HasDigits(text)) {
        return QValidator::Intermediate;
    }
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= minimum() && n <= maximum() ? QValidator::Acceptable
                                                  : QValidator::Intermediate;
}

void WholeNumberSpinBox::fixup(QString& text) const {
    if (WholeNumberText(text) && HasDigits(text)) {
        text = QString::number(Bounded(text, minimum(), maximum()));
    }
}

int WholeNumberSpinBox::valueFromText(const QString& text) const {
    return Bounded(text, minimum(), maximum());
}

void WholeNumberSpinBox::stepBy(int steps) {
    // From the number typed, whatever it is, into the range.
    interpretText();
    const qint64 next = static_cast<qint64>(value()) + static_cast<qint64>(steps) * singleStep();
    setValue(static_cast<int>(std::clamp<qint64>(next, low_, high_)));
    selectAll();
}

QAbstractSpinBox::StepEnabled WholeNumberSpinBox::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (value() < high_) {
        enabled |= StepUpEnabled;
    }
    if (value() > low_) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

}  // namespace dialogs::registration
