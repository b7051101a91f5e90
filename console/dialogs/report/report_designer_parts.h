// The report designer's editing parts: a font editor, a colour swatch and
// the sample page that shows the layout as it prints.
#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QSqlRecord>
#include <QString>
#include <QWidget>
#include <functional>

#include "dialogs/report/report_template.h"

class QCheckBox;
class QFontComboBox;
class QSpinBox;

namespace dialogs::report {

// Family, size, bold and italic of one font.
class FontEdit : public QWidget {
public:
    FontEdit(const QString& name, std::function<void()> changed, QWidget* parent = nullptr);
    void Set(const FontSpec& f);
    FontSpec Get() const;

private:
    std::function<void()> changed_;
    QFontComboBox* family_ = nullptr;
    QSpinBox* size_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    bool filling_ = false;
};

// A swatch that opens the colour dialog.
class ColourButton : public QPushButton {
public:
    ColourButton(const QString& name, std::function<void()> changed, QWidget* parent = nullptr);
    void Set(const QColor& c);
    QColor Get() const { return colour_; }

private:
    std::function<void()> changed_;
    QColor colour_;
};

// The page as it prints, scaled to the space beside the editors.
class SamplePage : public QWidget {
public:
    SamplePage(const ReportTemplate* layout, QList<QSqlRecord> rows, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const ReportTemplate* layout_;
    QList<QSqlRecord> rows_;
    QString printedAt_;
};

}  // namespace dialogs::report
