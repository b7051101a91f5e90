#include "data/ini_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "qt_print.h"

namespace {

using data::IniFile;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file written by hand: BOM, CRLF, stray blanks, quotes, comments,
// duplicate keys and a duplicate section.
const QByteArray kOddFile =
    "\xEF\xBB\xBF[config]\r\n"
    "; Power_Add=9 is commented out\r\n"
    "  Speed  =  250  \r\n"
    "PORT=\"COM3\"\r\n"
    "Baud='19200'\r\n"
    "speed=999\r\n"
    "Mixed=\"abc'\r\n"
    "Empty=\r\n"
    "\r\n"
    "[ LOGO ]\r\n"
    "logoname = Orvane  Ltd  \r\n"
    "\r\n"
    "[Config]\r\n"
    "Power_Add=7\r\n";

class IniFileTest : public ::testing::Test {
protected:
    QString Path() const { return dir_.filePath("Config.ini"); }
    QTemporaryDir dir_;
};

TEST_F(IniFileTest, ReadsAFileWrittenByHand) {
    WriteAll(Path(), kOddFile);
    const IniFile ini = IniFile::Load(Path());
    ASSERT_TRUE(ini.Existed());
    struct Case {
        const char* section;
        const char* key;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"Config", "Speed", "250"},             // blanks trimmed; first duplicate wins
        {"CONFIG", "port", "COM3"},             // names match in any case; quotes go
        {"config", "Baud", "19200"},            // single quotes too
        {"Config", "Mixed", "\"abc'"},          // unmatched quotes stay
        {"Config", "Empty", ""},                // present but empty
        {"Config", "Power_Add", std::nullopt},  // comment; the second [Config] is not read
        {"logo", "LogoName", "Orvane  Ltd"},    // blanks inside the value stay
        {"Config", "Missing", std::nullopt},
        {"Nowhere", "Speed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.Value(c.section, c.key), c.expected);
    }
    EXPECT_EQ(ini.ReadString("Config", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Config", "Empty", "dflt"), "");
}

TEST_F(IniFileTest, AMissingFileReadsAsEmptyAndIsNotCreated) {
    const IniFile ini = IniFile::Load(Path());
    EXPECT_FALSE(ini.Existed());
    EXPECT_EQ(ini.ReadString("Config", "Speed", "400"), "400");
    EXPECT_FALSE(QFileInfo::exists(Path()));
}

TEST_F(IniFileTest, ALongValueIsCutTo2047Characters) {
    WriteAll(Path(), "[LOGO]\nlogoname=" + QByteArray(3000, 'x') + "\n");
    EXPECT_EQ(IniFile::Load(Path()).ReadString("LOGO", "logoname", {}).size(), 2047);
}

TEST_F(IniFileTest, UpdatesInPlaceAndKeepsEveryOtherByte) {
    WriteAll(Path(), kOddFile);
    IniFile ini = IniFile::Load(Path());
    ASSERT_TRUE(ini.SetValue("CONFIG", "SPEED", "400"));  // replaced in place
    ASSERT_TRUE(ini.SetValue("logo", "Extra", "1"));      // end of its section
    ASSERT_TRUE(ini.SetValue("Users", "Name", "Ann"));    // new section at the end
    ASSERT_TRUE(ini.Save());

    QByteArray expected = kOddFile;
    expected.replace("  Speed  =  250  \r\n", "  Speed  =400\r\n");
    expected.replace("logoname = Orvane  Ltd  \r\n", "logoname = Orvane  Ltd  \r\nExtra=1\r\n");
    expected += "[Users]\r\nName=Ann\r\n";
    EXPECT_EQ(ReadAll(Path()), expected);
    EXPECT_EQ(IniFile::Load(Path()).Value("config", "speed"), "400");
}

TEST_F(IniFileTest, WritesFollowTheFileAndItsLineEndings) {
    struct Case {
        const char* name;
        QByteArray before;
        const char* section;
        const char* key;
        QByteArray after;
    };
    const Case cases[] = {
        {"new file uses CRLF", "", "Config", "Port", "[Config]\r\nPort=Com1\r\n"},
        {"LF file stays LF", "[A]\nk=1\n", "A", "Port", "[A]\nk=1\nPort=Com1\n"},
        {"unterminated last line", "[A]\nk=1", "A", "Port", "[A]\nk=1\nPort=Com1\n"},
        {"new section after unterminated line", "[A]\r\nk=1", "B", "Port",
         "[A]\r\nk=1\r\n[B]\r\nPort=Com1\r\n"},
        {"before blank lines that end a section", "[A]\nk=1\n\n\n[B]\n", "A", "Port",
         "[A]\nk=1\nPort=Com1\n\n\n[B]\n"},
        {"empty section", "[A]\n[B]\n", "a", "Port", "[A]\nPort=Com1\n[B]\n"},
        {"key spelling kept", "[A]\r\n PORT = x \r\n", "A", "port", "[A]\r\n PORT =Com1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path(), c.before);
        IniFile ini = IniFile::Load(Path());
        ASSERT_TRUE(ini.SetValue(c.section, c.key, "Com1"));
        ASSERT_TRUE(ini.Save());
        EXPECT_EQ(ReadAll(Path()), c.after);
    }
}

TEST_F(IniFileTest, RefusesTextsThatWouldAddLines) {
    WriteAll(Path(), "[Config]\r\nPort=COM1\r\n");
    IniFile ini = IniFile::Load(Path());
    EXPECT_FALSE(ini.SetValue("Config", "Port", "COM2\r\n[Evil]\r\nx=1"));
    EXPECT_FALSE(ini.SetValue("Config", "Po\nrt", "COM2"));
    EXPECT_FALSE(ini.SetValue("", "Port", "COM2"));
    EXPECT_EQ(ini.Bytes(), "[Config]\r\nPort=COM1\r\n");
}

// A byte order mark belongs to the start of the file only: a name spelled with one (U+FEFF)
// later in the file is found again as it is spelled.
TEST_F(IniFileTest, ANameStartingWithAByteOrderMarkIsFoundAsSpelled) {
    WriteAll(Path(), "\xEF\xBB\xBF[A]\r\nk=1\r\n");
    IniFile ini = IniFile::Load(Path());
    const QString key = QString(QChar(0xFEFF)) + "Port";
    ASSERT_TRUE(ini.SetValue("A", key, "Com1"));
    EXPECT_EQ(ini.Value("A", key), "Com1");
    EXPECT_EQ(ini.Value("A", "Port"), std::nullopt);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(IniFile::Load(Path()).Value("A", key), "Com1");
    EXPECT_EQ(IniFile::Load(Path()).Value("a", "k"), "1");
}

// A file larger than a settings file can be is not read at all, not even the keys at its
// start: it reads as a file that cannot be read, and a save never writes over it.
TEST_F(IniFileTest, AFileOverTheSizeBoundReadsAsUnreadableAndIsKeptWhole) {
    const QByteArray keys = "[Config]\r\nSpeed=250\r\n;";
    struct Case {
        qint64 size;
        bool read;
    };
    const Case cases[] = {
        {IniFile::kMaxFileBytes, true},
        {IniFile::kMaxFileBytes + 1, false},
        {4 * 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray bytes = keys + QByteArray(c.size - keys.size(), ';');
        WriteAll(Path(), bytes);
        IniFile ini = IniFile::Load(Path());
        EXPECT_TRUE(ini.Existed());
        EXPECT_EQ(ini.Value("Config", "Speed"),
                  c.read ? std::optional<QString>("250") : std::nullopt);
        ASSERT_TRUE(ini.SetValue("Config", "Speed", "400"));
        EXPECT_EQ(ini.Save(), c.read);
        if (!c.read) {
            EXPECT_TRUE(ReadAll(Path()) == bytes) << "the file was written over";
        }
    }
}

// A save never leaves a file that Load refuses: a result over the bound is not written, and the
// file stays byte for byte as it was.
TEST_F(IniFileTest, ASaveOverTheSizeBoundIsRefusedAndKeepsTheFile) {
    const QByteArray keys = "[Config]\r\nSpeed=250\r\n;";
    struct Case {
        const char* name;
        qint64 size;
        const char* section;
        const char* key;
        bool saved;
    };
    // "Speed=250" grows by 1 byte, "Port=1000\r\n" takes 11, "[Other]\r\n" 9 more.
    const Case cases[] = {
        {"a longer value up to the bound", IniFile::kMaxFileBytes - 1, "Config", "Speed", true},
        {"a longer value past the bound", IniFile::kMaxFileBytes, "Config", "Speed", false},
        {"a new key past the bound", IniFile::kMaxFileBytes - 10, "Config", "Port", false},
        {"a new section past the bound", IniFile::kMaxFileBytes - 19, "Other", "Port", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = keys + QByteArray(c.size - keys.size() - 2, ';') + "\r\n";
        WriteAll(Path(), bytes);
        IniFile ini = IniFile::Load(Path());
        ASSERT_EQ(ini.Value("Config", "Speed"), "250");
        ASSERT_TRUE(ini.SetValue(c.section, c.key, "1000"));
        EXPECT_EQ(ini.Save(), c.saved);
        const IniFile again = IniFile::Load(Path());
        if (c.saved) {
            EXPECT_EQ(ReadAll(Path()).size(), IniFile::kMaxFileBytes);
            EXPECT_EQ(again.Value(c.section, c.key), "1000");
        } else {
            EXPECT_TRUE(ReadAll(Path()) == bytes) << "the file was written over";
            EXPECT_EQ(again.Value("Config", "Speed"), "250");
        }
    }
}

TEST_F(IniFileTest, SaveReplacesTheFileWhole) {
    WriteAll(Path(), "[Config]\nPort=COM1\n");
    IniFile ini = IniFile::Load(Path());
    ASSERT_TRUE(ini.SetValue("Config", "Port", "COM2"));
    ASSERT_TRUE(ini.Save());
    // The temporary file was renamed over the target: nothing is left behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});

    // A save into a folder that is gone fails and reports it.
    IniFile lost = IniFile::Load(dir_.filePath("gone/Config.ini"));
    ASSERT_TRUE(lost.SetValue("Config", "Port", "COM2"));
    EXPECT_FALSE(lost.Save());
}

}  // namespace
