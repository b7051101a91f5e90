// The report template "Report for Power Event.rtm": our own small versioned
// JSON format holding the measurement report's layout. Reading checks every
// item and refuses a damaged or unknown file with the reason; writing is
// atomic, so a failed save leaves the old file whole.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace dialogs::report {

// The template's file name, taken from the current folder.
inline const QString kTemplateFileName = QStringLiteral("Report for Power Event.rtm");
inline const QString kTemplateFormat = QStringLiteral("Voltiq report template");
constexpr int kTemplateVersion = 1;

// The PowerData fields a column may show.
inline const QStringList kPowerDataFields = {
    QStringLiteral("PowerName"), QStringLiteral("ID"),     QStringLiteral("PowerAdd"),
    QStringLiteral("iCurrent"),  QStringLiteral("iPower"), QStringLiteral("iVoltage"),
    QStringLiteral("uDateTime")};

// Bounds a template must keep (sizes in mm, fonts in points).
constexpr double kMinPaper = 50;
constexpr double kMaxPaper = 1000;
constexpr double kMaxMargin = 100;
constexpr double kMinPrintable = 20;
constexpr int kMinFontSize = 4;
constexpr int kMaxFontSize = 72;
constexpr int kMaxTextLength = 200;
constexpr int kMaxColumns = 16;
constexpr double kMinColumnWidth = 1;
constexpr qint64 kMaxTemplateBytes = 256 * 1024;

struct FontSpec {
    QString family = QStringLiteral("Arial");
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

struct ReportColumn {
    QString caption;
    QString field;      // one of kPowerDataFields
    double width = 20;  // mm
    FontSpec font;      // the column's detail text
    bool operator==(const ReportColumn&) const = default;
};

struct ReportTemplate {
    double paperWidth = 215.9;  // mm, Letter
    double paperHeight = 279.4;
    double marginLeft = 6.35;
    double marginTop = 6.35;
    double marginRight = 6.35;
    double marginBottom = 6.35;
    QString title;
    FontSpec titleFont;
    QColor titleColor;
    QColor captionBarColor;
    QColor captionTextColor;
    FontSpec captionFont;
    QList<ReportColumn> columns;
    FontSpec detailFont;
    bool footerLine = true;
    bool footerPrintedAt = true;
    bool footerPageNumbers = true;
    FontSpec footerFont;
    bool operator==(const ReportTemplate&) const = default;
};

// The layout the report carries when no file replaces it.
ReportTemplate DefaultTemplate();

// Why a template is refused, empty when it is sound.
QString CheckTemplate(const ReportTemplate& t);

// Reading and writing report the error as a text naming the file.
struct TemplateResult {
    std::optional<ReportTemplate> layout;
    QString error;
};
TemplateResult ParseTemplate(const QByteArray& json);
QByteArray SerializeTemplate(const ReportTemplate& t);
TemplateResult ReadTemplate(const QString& path);
// Empty on success, else the reason with the file's name.
QString WriteTemplate(const QString& path, const ReportTemplate& t);

}  // namespace dialogs::report
