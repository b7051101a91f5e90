// A status bar of fixed-width panels in the manner of the class library's
// status bar: each panel shows a text; an owner-drawn panel is painted by
// OnDrawPanel whenever it is painted, which includes every change of its text.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;

class TStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit TStatusBar(QWidget* parent = nullptr);

    // Appends a panel `width` pixels wide; the last panel also takes what
    // is left of the bar. Returns its index.
    int AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                 bool ownerDrawn = false);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int index) const;
    // Repaints the panel when the text changes.
    void SetPanelText(int index, const QString& text);
    QRect PanelRect(int index) const;
    // The room a panel that is not owner-drawn gives its text.
    QRect PanelTextRect(int index) const;
    // The colour of a panel's text; an invalid colour is the palette's.
    void SetPanelColor(int index, const QColor& color);
    QColor PanelColor(int index) const;

    // Paints an owner-drawn panel: (bar, painter, panel index, panel rectangle).
    std::function<void(TStatusBar*, QPainter&, int, const QRect&)> OnDrawPanel;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        QString text;
        int width = 0;
        Qt::Alignment alignment;
        bool ownerDrawn = false;
        QColor color;
    };
    std::vector<Panel> panels_;
};
