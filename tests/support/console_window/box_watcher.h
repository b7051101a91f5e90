// The message boxes on screen, as the operator sees them. A watcher hands
// the first visible box to the test on every turn of the event loop, also
// inside a box's own loop, for as long as it lives. One box a turn: what the
// test does with it may run nested loops that close other boxes.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

namespace console_window {

// The first visible box, with `text` when one is given; null when none.
inline QMessageBox* VisibleBox(const QString& text = QString()) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && (text.isNull() || box->text() == text)) {
            return box;
        }
    }
    return nullptr;
}

class BoxWatcher {
public:
    explicit BoxWatcher(std::function<void(QMessageBox&)> onBox, int intervalMs = 5)
        : onBox_(std::move(onBox)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QMessageBox* box = VisibleBox()) {
                onBox_(*box);
            }
        });
        timer_.start(intervalMs);
    }
    void Stop() { timer_.stop(); }

private:
    std::function<void(QMessageBox&)> onBox_;
    QTimer timer_;
};

}  // namespace console_window
