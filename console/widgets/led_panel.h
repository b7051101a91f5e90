// A three-cell seven-segment read-out. It shows a short text right-aligned:
// digits, a minus sign, blanks and the letters of the overflow mark.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace voltiq {

class LedPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)

public:
    explicit LedPanel(QWidget* parent = nullptr);

    // At most three cells are shown; a longer text shows its last three.
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

    QSize sizeHint() const override { return {54, 30}; }

    static constexpr int kCells = 3;
    static QColor LitColour() { return QColor(0xff, 0x30, 0x20); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_ = QStringLiteral("0");
};

// Shows a count of thousandths (mV, mA, mW) on a pair of read-outs: whole
// units with their sign on `whole`, thousandths on `thousandths`, or the
// overflow mark when the whole part does not fit. Either may be null.
void ShowThousandths(QWidget* whole, QWidget* thousandths, std::int64_t milli);

}  // namespace voltiq
