/*
 * Reads, checks and writes the report layout as a versioned JSON template. ParseTemplate walks the
 * document with Reader, which builds a dotted path for each item (for example
 * "paper.margins_mm.left" or "columns[2].font.size"). The first bad item throws Refused, and
 * ParseTemplate turns that into the error of a TemplateResult. ReadTemplate and WriteTemplate wrap
 * these results with the file's absolute path. CheckTemplate holds the rules that span several
 * fields, and both reading and writing apply it. SerializeTemplate emits the same keys that
 * ReadRoot requires.
 */
#include "dialogs/report/report_template.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>
#include <stdexcept>

#include "data/regular_file.h"

namespace dialogs::report {

namespace {

// Raised inside the reader with the item's path and what is wrong with it.
struct Refused : std::runtime_error {
    // Keeps the message as a QString as well, so ParseTemplate can return it without converting
    // back from the std::string held by runtime_error.
    explicit Refused(const QString& why) : std::runtime_error(why.toStdString()), text(why) {}
    QString text;
};

// Builds the path shown in messages: at the root the key stands alone, and below it "paper" with
// "width_mm" gives "paper.width_mm".
QString Join(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + u'.' + key;
}

// Reads one object's items, each checked on the way.
class Reader {
public:
    Reader(QJsonObject object, QString path) : o_(std::move(object)), path_(std::move(path)) {}

    // Only absence is refused here. A key present with a null or wrong-typed value is returned and
    // left for the typed readers to refuse.
    QJsonValue Item(const QString& key) const {
        if (!o_.contains(key)) {
            throw Refused(QStringLiteral("%1 is missing").arg(Join(path_, key)));
        }
        return o_.value(key);
    }
    Reader Object(const QString& key) const {
        const QJsonValue v = Item(key);
        if (!v.isObject()) {
            throw Refused(QStringLiteral("%1 is not an object").arg(Join(path_, key)));
        }
        return Reader(v.toObject(), Join(path_, key));
    }
    QJsonArray Array(const QString& key) const {
        const QJsonValue v = Item(key);
        if (!v.isArray()) {
            throw Refused(QStringLiteral("%1 is not a list").arg(Join(path_, key)));
        }
        return v.toArray();
    }
    // Font family passes allowEmpty false, so the message reads "1 to 200". Other texts accept ""
    // but are still capped at kMaxTextLength characters.
    QString Text(const QString& key, bool allowEmpty = true) const {
        const QJsonValue v = Item(key);
        if (!v.isString()) {
            throw Refused(QStringLiteral("%1 is not a text").arg(Join(path_, key)));
        }
        const QString s = v.toString();
        if (s.size() > kMaxTextLength || (!allowEmpty && s.isEmpty())) {
            throw Refused(QStringLiteral("%1 must hold %2 to %3 characters")
                              .arg(Join(path_, key))
                              .arg(allowEmpty ? 0 : 1)
                              .arg(kMaxTextLength));
        }
        return s;
    }
    // A non-number converts to the NaN default, and every comparison with NaN is false, so the
    // negated range test refuses it alongside isDouble. With a low of 1, a width_mm of 0.5 is
    // refused and 1 is accepted.
    double Number(const QString& key, double low, double high) const {
        const QJsonValue v = Item(key);
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || !(d >= low && d <= high)) {
            throw Refused(QStringLiteral("%1 must be a number from %2 to %3")
                              .arg(Join(path_, key))
                              .arg(low)
                              .arg(high));
        }
        return d;
    }
    // The range is checked first, then fractions: with font bounds 4 to 72, a size of 10.5 is
    // refused here and 80 is refused by Number.
    int Whole(const QString& key, int low, int high) const {
        const double d = Number(key, low, high);
        if (d != std::floor(d)) {
            throw Refused(QStringLiteral("%1 must be a whole number").arg(Join(path_, key)));
        }
        return static_cast<int>(d);
    }
    bool Flag(const QString& key) const {
        const QJsonValue v = Item(key);
        if (!v.isBool()) {
            throw Refused(QStringLiteral("%1 must be true or false").arg(Join(path_, key)));
        }
        return v.toBool();
    }
    QColor Colour(const QString& key) const {
        // Anchored at the very end: "$" would also pass a trailing line break.
        static const QRegularExpression rgb(
            QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
        // An empty value is allowed through Text and then fails the pattern, so it is refused as
        // not #rrggbb. "#1A2b3C" passes and "#abc" does not.
        const QString s = Text(key);
        if (!rgb.match(s).hasMatch()) {
            throw Refused(QStringLiteral("%1 must be a colour #rrggbb").arg(Join(path_, key)));
        }
        return QColor(s);
    }
    // The font is a nested object with its own path, so a bad size is reported as, for example,
    // "title.font.size".
    FontSpec Font(const QString& key) const {
        const Reader r = Object(key);
        FontSpec f;
        f.family = r.Text(QStringLiteral("family"), false);
        f.pointSize = r.Whole(QStringLiteral("size"), kMinFontSize, kMaxFontSize);
        f.bold = r.Flag(QStringLiteral("bold"));
        f.italic = r.Flag(QStringLiteral("italic"));
        return f;
    }
    const QString& Path() const { return path_; }

private:
    QJsonObject o_;
    QString path_;
};

// The array element is not read through Reader, so its object check is made here with the
// "columns[i]" path. An unknown field is refused with the full list of allowed names, and a width
// may run from kMinColumnWidth up to the largest paper size.
ReportColumn ReadColumn(const QJsonValue& v, const QString& path) {
    if (!v.isObject()) {
        throw Refused(QStringLiteral("%1 is not an object").arg(path));
    }
    const Reader r(v.toObject(), path);
    ReportColumn c;
    c.caption = r.Text(QStringLiteral("caption"));
    c.field = r.Text(QStringLiteral("field"));
    if (!kPowerDataFields.contains(c.field)) {
        throw Refused(QStringLiteral("%1.field \"%2\" is not a PowerData column (%3)")
                          .arg(path, c.field, kPowerDataFields.join(QStringLiteral(", "))));
    }
    c.width = r.Number(QStringLiteral("width_mm"), kMinColumnWidth, kMaxPaper);
    c.font = r.Font(QStringLiteral("font"));
    return c;
}

ReportTemplate ReadRoot(const Reader& root) {
    const QJsonValue format = root.Item(QStringLiteral("format"));
    // The format is checked before anything else, so an unrelated JSON object gets the general
    // "not a report template" reason rather than a complaint about some missing item.
    if (format.toString() != kTemplateFormat) {
        throw Refused(QStringLiteral("it is not a report template (format is not \"%1\")")
                          .arg(kTemplateFormat));
    }
    // The broad range only makes the version a positive whole number. A file with version 2 passes
    // it and then gets the clearer "not known" message below instead of a range error.
    const int version = root.Whole(QStringLiteral("version"), 1, 1 << 20);
    if (version != kTemplateVersion) {
        throw Refused(
            QStringLiteral("version %1 is not known to this program (it reads version %2)")
                .arg(version)
                .arg(kTemplateVersion));
    }
    ReportTemplate t;
    const Reader paper = root.Object(QStringLiteral("paper"));
    t.paperWidth = paper.Number(QStringLiteral("width_mm"), kMinPaper, kMaxPaper);
    t.paperHeight = paper.Number(QStringLiteral("height_mm"), kMinPaper, kMaxPaper);
    const Reader margins = paper.Object(QStringLiteral("margins_mm"));
    t.marginLeft = margins.Number(QStringLiteral("left"), 0, kMaxMargin);
    t.marginTop = margins.Number(QStringLiteral("top"), 0, kMaxMargin);
    t.marginRight = margins.Number(QStringLiteral("right"), 0, kMaxMargin);
    t.marginBottom = margins.Number(QStringLiteral("bottom"), 0, kMaxMargin);

    const Reader title = root.Object(QStringLiteral("title"));
    t.title = title.Text(QStringLiteral("text"));
    t.titleFont = title.Font(QStringLiteral("font"));
    t.titleColor = title.Colour(QStringLiteral("color"));

    const Reader bar = root.Object(QStringLiteral("captionBar"));
    t.captionBarColor = bar.Colour(QStringLiteral("color"));
    t.captionTextColor = bar.Colour(QStringLiteral("textColor"));
    t.captionFont = bar.Font(QStringLiteral("font"));

    const QJsonArray columns = root.Array(QStringLiteral("columns"));
    // Capped at kMaxColumns (16), and an empty list is refused before any column is read.
    if (columns.isEmpty() || columns.size() > kMaxColumns) {
        throw Refused(QStringLiteral("columns must hold 1 to %1 columns").arg(kMaxColumns));
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
        t.columns << ReadColumn(columns.at(i), QStringLiteral("columns[%1]").arg(i));
    }
    t.detailFont = root.Object(QStringLiteral("detail")).Font(QStringLiteral("font"));

    const Reader footer = root.Object(QStringLiteral("footer"));
    t.footerLine = footer.Flag(QStringLiteral("line"));
    t.footerPrintedAt = footer.Flag(QStringLiteral("printedAt"));
    t.footerPageNumbers = footer.Flag(QStringLiteral("pageNumbers"));
    t.footerFont = footer.Font(QStringLiteral("font"));

    // Item checks cannot see combinations, such as margins that are each under 100 mm but together
    // leave too little page. Those rules come from CheckTemplate, and its text becomes the
    // refusal.
    const QString unsound = CheckTemplate(t);
    if (!unsound.isEmpty()) {
        throw Refused(unsound);
    }
    return t;
}

// Uses the same four keys that Reader::Font requires.
QJsonObject FontJson(const FontSpec& f) {
    return {{QStringLiteral("family"), f.family},
            {QStringLiteral("size"), f.pointSize},
            {QStringLiteral("bold"), f.bold},
            {QStringLiteral("italic"), f.italic}};
}

// Gives the "#rrggbb" form, which matches the pattern Colour accepts when the file is read back.
QString ColourText(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// The absolute path names the file in the message even when a relative name such as
// kTemplateFileName was passed.
QString ReadError(const QString& path, const QString& why) {
    return QStringLiteral("The report template \"%1\" cannot be read: %2.")
        .arg(QFileInfo(path).absoluteFilePath(), why);
}

QString WriteError(const QString& path, const QString& why) {
    return QStringLiteral("The report template \"%1\" cannot be saved: %2.")
        .arg(QFileInfo(path).absoluteFilePath(), why);
}

}  // namespace

// The seven column widths add up to 202 mm, within the 203.2 mm that the default Letter width of
// 215.9 mm leaves between two 6.35 mm margins. Paper, margins and footer flags keep their struct
// defaults.
ReportTemplate DefaultTemplate() {
    ReportTemplate t;
    t.title = QStringLiteral("Voltiq业务查询报表 ");
    t.titleFont = {QStringLiteral("Arial"), 22, true, true};
    t.titleColor = QColor(0, 0, 255);
    t.captionBarColor = QColor(0, 0, 255);
    t.captionTextColor = QColor(255, 255, 255);
    t.captionFont = {QStringLiteral("Arial"), 10, true, false};
    const FontSpec plain{QStringLiteral("Arial"), 10, false, false};
    FontSpec bold = plain;
    bold.bold = true;
    t.columns = {
        {QStringLiteral("Power Name "), QStringLiteral("PowerName"), 40, bold},
        {QStringLiteral("ID"), QStringLiteral("ID"), 22, plain},
        {QStringLiteral("Address"), QStringLiteral("PowerAdd"), 22, plain},
        {QStringLiteral("Corrent"), QStringLiteral("iCurrent"), 24, plain},
        {QStringLiteral("Power"), QStringLiteral("iPower"), 24, plain},
        {QStringLiteral("Voltage"), QStringLiteral("iVoltage"), 24, plain},
        {QStringLiteral("Date Time"), QStringLiteral("uDateTime"), 46, plain},
    };
    t.detailFont = plain;
    t.footerFont = plain;
    return t;
}

// Returns the first reason found, or an empty text when the template is sound. Example: a width of
// 100 mm with margins of 40 and 45 leaves 15 mm, which is under kMinPrintable (20), so the
// template is refused. Fonts, colours and text lengths are not checked here.
QString CheckTemplate(const ReportTemplate& t) {
    if (t.paperWidth - t.marginLeft - t.marginRight < kMinPrintable ||
        t.paperHeight - t.marginTop - t.marginBottom < kMinPrintable) {
        return QStringLiteral("the margins leave less than %1 mm of the page").arg(kMinPrintable);
    }
    if (t.columns.isEmpty() || t.columns.size() > kMaxColumns) {
        return QStringLiteral("columns must hold 1 to %1 columns").arg(kMaxColumns);
    }
    for (const ReportColumn& c : t.columns) {
        if (!kPowerDataFields.contains(c.field)) {
            return QStringLiteral("\"%1\" is not a PowerData column").arg(c.field);
        }
    }
    return {};
}

// A syntax error reports Qt's message and the byte offset. A root that parses but is not an
// object, such as a bare array, is refused. Any Refused thrown while reading becomes the error
// text.
TemplateResult ParseTemplate(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return {std::nullopt, QStringLiteral("it is damaged (%1 at byte %2)")
                                  .arg(parseError.errorString())
                                  .arg(parseError.offset)};
    }
    if (!doc.isObject()) {
        return {std::nullopt, QStringLiteral("it is not a report template")};
    }
    try {
        return {ReadRoot(Reader(doc.object(), QString())), QString()};
    } catch (const Refused& refused) {
        return {std::nullopt, refused.text};
    }
}

// Written indented so the file stays readable by hand. Format and version are always the current
// constants.
QByteArray SerializeTemplate(const ReportTemplate& t) {
    QJsonArray columns;
    for (const ReportColumn& c : t.columns) {
        columns.append(QJsonObject{{QStringLiteral("caption"), c.caption},
                                   {QStringLiteral("field"), c.field},
                                   {QStringLiteral("width_mm"), c.width},
                                   {QStringLiteral("font"), FontJson(c.font)}});
    }
    const QJsonObject margins{{QStringLiteral("left"), t.marginLeft},
                              {QStringLiteral("top"), t.marginTop},
                              {QStringLiteral("right"), t.marginRight},
                              {QStringLiteral("bottom"), t.marginBottom}};
    const QJsonObject root{
        {QStringLiteral("format"), kTemplateFormat},
        {QStringLiteral("version"), kTemplateVersion},
        {QStringLiteral("paper"), QJsonObject{{QStringLiteral("width_mm"), t.paperWidth},
                                              {QStringLiteral("height_mm"), t.paperHeight},
                                              {QStringLiteral("margins_mm"), margins}}},
        {QStringLiteral("title"), QJsonObject{{QStringLiteral("text"), t.title},
                                              {QStringLiteral("font"), FontJson(t.titleFont)},
                                              {QStringLiteral("color"), ColourText(t.titleColor)}}},
        {QStringLiteral("captionBar"),
         QJsonObject{{QStringLiteral("color"), ColourText(t.captionBarColor)},
                     {QStringLiteral("textColor"), ColourText(t.captionTextColor)},
                     {QStringLiteral("font"), FontJson(t.captionFont)}}},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("detail"), QJsonObject{{QStringLiteral("font"), FontJson(t.detailFont)}}},
        {QStringLiteral("footer"), QJsonObject{{QStringLiteral("line"), t.footerLine},
                                               {QStringLiteral("printedAt"), t.footerPrintedAt},
                                               {QStringLiteral("pageNumbers"), t.footerPageNumbers},
                                               {QStringLiteral("font"), FontJson(t.footerFont)}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

TemplateResult ReadTemplate(const QString& path) {
    const data::OpenedFile opened = data::OpenRegularFile(path);
    if (!opened.file) {
        return {std::nullopt, ReadError(path, opened.error)};
    }
    QFile& file = *opened.file;
    // The size is checked before reading, so an oversized file is refused without loading it.
    if (file.size() > kMaxTemplateBytes) {
        return {
            std::nullopt,
            ReadError(path, QStringLiteral("it is larger than %1 bytes").arg(kMaxTemplateBytes))};
    }
    // The read is bounded at one byte over the limit even after the size check, so a file that
    // grew in between cannot make the read unbounded.
    const QByteArray bytes = file.read(kMaxTemplateBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, ReadError(path, file.errorString())};
    }
    // Only failures are reworded with the path. On success the error stays as ParseTemplate left
    // it.
    TemplateResult r = ParseTemplate(bytes);
    if (!r.layout) {
        r.error = ReadError(path, r.error);
    }
    return r;
}

QString WriteTemplate(const QString& path, const ReportTemplate& t) {
    // An unsound template is refused before the file is opened, so it never replaces the one on
    // disk.
    const QString unsound = CheckTemplate(t);
    if (!unsound.isEmpty()) {
        return WriteError(path, unsound);
    }
    // QSaveFile writes to a temporary file and only replaces the target on commit. If it is
    // destroyed without a commit, the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return WriteError(path, file.errorString());
    }
    const QByteArray bytes = SerializeTemplate(t);
    // A short write also counts as a failure. Nothing is committed then, so the old file stays.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        return WriteError(path, file.errorString());
    }
    return {};
}

}  // namespace dialogs::report
