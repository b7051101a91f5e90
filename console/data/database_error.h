// The error a database lookup raises, carrying the driver's own text.
#pragma once

#include <QString>
#include <stdexcept>

namespace data {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

}  // namespace data
