/*
 * Checks the report layout file both ways: the built-in default, a write followed by a read,
 * parsing that refuses bad content with a reason, reading that accepts only a regular file, and a
 * save that keeps the old file when it fails. Each read or parse returns a TemplateResult whose
 * layout is set on success or whose error text is set on refusal, and WriteTemplate returns an
 * empty string on success. The tests match error texts as substrings, so a message may add words
 * but must keep the path and the reason phrase.
 */
#include "dialogs/report/report_template.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

#include "fifo_watch.h"

namespace {

using dialogs::report::DefaultTemplate;
using dialogs::report::ReportTemplate;

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The default is pinned field by field and then compared with the file at DEFAULT_TEMPLATE, so
// changing only one of the two fails.
TEST(ReportTemplate, TheDefaultLayoutIsTheReportsOwn) {
    const ReportTemplate t = DefaultTemplate();
    EXPECT_EQ(t.title, QStringLiteral("Voltiq业务查询报表 "));
    EXPECT_EQ(t.titleFont, (dialogs::report::FontSpec{"Arial", 22, true, true}));
    EXPECT_EQ(t.titleColor, QColor(Qt::blue));
    EXPECT_EQ(t.captionBarColor, QColor(Qt::blue));
    EXPECT_EQ(t.captionTextColor, QColor(Qt::white));
    EXPECT_EQ(t.captionFont, (dialogs::report::FontSpec{"Arial", 10, true, false}));
    QStringList captions;
    QStringList fields;
    for (const dialogs::report::ReportColumn& c : t.columns) {
        captions << c.caption;
        fields << c.field;
    }
    EXPECT_EQ(captions, (QStringList{"Power Name ", "ID", "Address", "Corrent", "Power", "Voltage",
                                     "Date Time"}));
    EXPECT_EQ(fields, (QStringList{"PowerName", "ID", "PowerAdd", "iCurrent", "iPower", "iVoltage",
                                   "uDateTime"}));
    EXPECT_TRUE(t.columns.first().font.bold);
    EXPECT_FALSE(t.columns.last().font.bold);
    // US Letter in millimetres (8.5 by 11 inches), with a quarter-inch left margin.
    EXPECT_DOUBLE_EQ(t.paperWidth, 215.9);
    EXPECT_DOUBLE_EQ(t.paperHeight, 279.4);
    EXPECT_DOUBLE_EQ(t.marginLeft, 6.35);
    EXPECT_TRUE(t.footerLine && t.footerPrintedAt && t.footerPageNumbers);

    // The file the build places beside the program is this layout.
    const dialogs::report::TemplateResult shipped = dialogs::report::ReadTemplate(DEFAULT_TEMPLATE);
    ASSERT_TRUE(shipped.layout) << shipped.error.toStdString();
    EXPECT_EQ(*shipped.layout, t);
}

TEST(ReportTemplate, WhatIsWrittenReadsBackWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(dialogs::report::kTemplateFileName);
    // Each change is picked to show one property surviving the round trip: quotes and non-ASCII
    // text, an RGB colour, column order, fractional width and a changed font.
    ReportTemplate t = DefaultTemplate();
    t.paperWidth = 210;
    t.paperHeight = 297;
    t.marginTop = 12.5;
    t.title = QStringLiteral("Nightly \"run\" 夜间");
    t.titleColor = QColor(0x12, 0x34, 0x56);
    t.columns.removeAt(1);
    // After "ID" is removed, moving index 0 to 3 gives Address, Corrent, Power, PowerName, so
    // columns[2] is the Power column.
    t.columns.move(0, 3);
    t.columns[2].width = 33.25;
    t.columns[2].font = {"DejaVu Sans", 7, false, true};
    t.footerPrintedAt = false;
    t.detailFont.pointSize = 12;
    ASSERT_EQ(dialogs::report::WriteTemplate(path, t), QString());
    const dialogs::report::TemplateResult back = dialogs::report::ReadTemplate(path);
    ASSERT_TRUE(back.layout) << back.error.toStdString();
    EXPECT_EQ(*back.layout, t);
}

TEST(ReportTemplate, DamagedOrUnknownFilesAreRefusedWithTheReason) {
    // Each case edits a copy of the valid default, so the single edit is the only fault in it.
    const QJsonObject good =
        QJsonDocument::fromJson(dialogs::report::SerializeTemplate(DefaultTemplate())).object();
    using Edit = std::function<void(QJsonObject&)>;
    // QJsonObject and QJsonArray hand out copies, so the helpers edit the copy and write it back
    // level by level.
    const auto column = [](QJsonObject& o, const char* key, const QJsonValue& v) {
        QJsonArray cols = o["columns"].toArray();
        QJsonObject c = cols[0].toObject();
        c[key] = v;
        cols[0] = c;
        o["columns"] = cols;
    };
    const auto nested = [](QJsonObject& o, const char* outer, const char* key,
                           const QJsonValue& v) {
        QJsonObject inner = o[outer].toObject();
        inner[key] = v;
        o[outer] = inner;
    };
    struct Case {
        const char* what;
        Edit edit;
        const char* reason;
    };
    const Case cases[] = {
        {"field outside PowerData", [&](QJsonObject& o) { column(o, "field", "PowerCfg.CurUp"); },
         "columns[0].field \"PowerCfg.CurUp\" is not a PowerData column"},
        {"field as SQL", [&](QJsonObject& o) { column(o, "field", "1; delete from PowerData"); },
         "is not a PowerData column"},
        {"no columns", [](QJsonObject& o) { o["columns"] = QJsonArray(); },
         "columns must hold 1 to 16"},
        {"missing title", [](QJsonObject& o) { o.remove("title"); }, "title is missing"},
        {"text where a number goes", [&](QJsonObject& o) { column(o, "width_mm", "40"); },
         "columns[0].width_mm must be a number"},
        {"huge font",
         [&](QJsonObject& o) {
             // The title font sits two levels down, so each level is copied out, edited and
             // written back.
             QJsonObject title = o["title"].toObject();
             QJsonObject font = title["font"].toObject();
             font["size"] = 5000;
             title["font"] = font;
             o["title"] = title;
         },
         "title.font.size must be a number from 4 to 72"},
        {"paper too large", [&](QJsonObject& o) { nested(o, "paper", "width_mm", 1e9); },
         "paper.width_mm must be"},
        {"margins eat the page",
         [&](QJsonObject& o) {
             // 100 mm plus 100 mm on the 215.9 mm default width leaves 15.9 mm, below the 20 mm
             // minimum.
             nested(o, "paper", "margins_mm",
                    QJsonObject{{"left", 100}, {"top", 1}, {"right", 100}, {"bottom", 1}});
         },
         "the margins leave less than 20 mm"},
        {"bad colour", [&](QJsonObject& o) { nested(o, "captionBar", "color", "blue"); },
         "captionBar.color must be a colour #rrggbb"},
        {"colour with a line break after it",
         [&](QJsonObject& o) { nested(o, "captionBar", "textColor", "#ffffff\n"); },
         "captionBar.textColor must be a colour #rrggbb"},
        {"flag as number", [&](QJsonObject& o) { nested(o, "footer", "line", 1); },
         "footer.line must be true or false"},
        {"newer version", [](QJsonObject& o) { o["version"] = 2; }, "version 2 is not known"},
        {"other format", [](QJsonObject& o) { o["format"] = "ReportBuilder"; },
         "it is not a report template"},
    };
    for (const Case& c : cases) {
        QJsonObject o = good;
        c.edit(o);
        const dialogs::report::TemplateResult r =
            dialogs::report::ParseTemplate(QJsonDocument(o).toJson());
        EXPECT_FALSE(r.layout) << c.what;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << r.error.toStdString();
    }

    // Files: the message names the file and the reason.
    QTemporaryDir dir;
    struct FileCase {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    // The cut-short case stops the valid JSON at 300 bytes; the large case is one byte over the
    // limit.
    const FileCase files[] = {
        {"cut short", dialogs::report::SerializeTemplate(DefaultTemplate()).left(300),
         "it is damaged"},
        {"empty", QByteArray(), "it is damaged"},
        {"binary", QByteArray("\x00\x01\x02rtm", 6), "it is damaged"},
        {"a list", QByteArray("[1, 2]"), "it is not a report template"},
        {"too large", QByteArray(dialogs::report::kMaxTemplateBytes + 1, ' '), "larger than"},
    };
    // One path is reused, and the Truncate flag clears the previous case's bytes before each
    // write.
    const QString path = dir.filePath(dialogs::report::kTemplateFileName);
    for (const FileCase& f : files) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(f.bytes);
        out.close();
        const dialogs::report::TemplateResult r = dialogs::report::ReadTemplate(path);
        EXPECT_FALSE(r.layout) << f.what;
        EXPECT_TRUE(r.error.contains(path) && r.error.contains(QString::fromUtf8(f.reason)))
            << f.what << ": " << r.error.toStdString();
    }
    // For a missing file, only the path in the message is checked here.
    const dialogs::report::TemplateResult missing =
        dialogs::report::ReadTemplate(dir.filePath("none.rtm"));
    EXPECT_FALSE(missing.layout);
    EXPECT_TRUE(missing.error.contains(dir.filePath("none.rtm"))) << missing.error.toStdString();
}

// A FIFO or a device in place of the template is refused at once with the
// usual error, naming the file; its open never waits for a writer.
TEST(ReportTemplate, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(dialogs::report::kTemplateFileName);
    ASSERT_TRUE(fifo_watch::MakeFifo(fifo.toStdString()));
    struct Case {
        QString path;
        QString reason;
    };
    // /dev/zero is a character device, not a FIFO; the missing path must report the system's "No
    // such file" text.
    const Case cases[] = {{fifo, "not a regular file"},
                          {"/dev/zero", "not a regular file"},
                          {dir.filePath("none.rtm"), "No such file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The watch is armed on the FIFO for every case, with a five-second limit, and Done closes
        // it before Blocked is read.
        fifo_watch::BlockWatch watch(fifo.toStdString(), std::chrono::seconds(5));
        const dialogs::report::TemplateResult read = dialogs::report::ReadTemplate(c.path);
        watch.Done();
        EXPECT_FALSE(watch.Blocked()) << "the read waited on the FIFO";
        EXPECT_FALSE(read.layout.has_value());
        EXPECT_TRUE(read.error.contains(c.path)) << read.error.toStdString();
        EXPECT_TRUE(read.error.contains(c.reason)) << read.error.toStdString();
    }
}

TEST(ReportTemplate, AFailedSaveLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(dialogs::report::kTemplateFileName);
    ASSERT_EQ(dialogs::report::WriteTemplate(path, DefaultTemplate()), QString());
    const QByteArray before = ReadAll(path);

    ReportTemplate unsound = DefaultTemplate();
    // A column field the parser refuses makes the save fail before the existing file is touched.
    unsound.columns[0].field = QStringLiteral("uPassword");
    const QString refused = dialogs::report::WriteTemplate(path, unsound);
    EXPECT_TRUE(refused.contains(path) && refused.contains("cannot be saved"))
        << refused.toStdString();
    EXPECT_EQ(ReadAll(path), before);

    // A folder that does not exist also fails, and the message names the full target path.
    const QString noFolder =
        dialogs::report::WriteTemplate(dir.filePath("gone/x.rtm"), DefaultTemplate());
    EXPECT_TRUE(noFolder.contains(dir.filePath("gone/x.rtm"))) << noFolder.toStdString();
}

}  // namespace
