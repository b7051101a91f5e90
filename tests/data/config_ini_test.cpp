/*
 * Tests of data::ConfigIni against a settings file in a fresh temporary folder: how closing writes
 * its keys, how each reader falls back to defaults and clamps, and how unreadable or oversized
 * files are refused. The fixture builds its ConfigIni on the folder's path, so Write sets the
 * file's raw bytes before a call and Bytes reads what a call left behind. Several tests compare
 * whole byte strings, so line endings, key order and untouched sections all count. A Loaded copy
 * is checked to read once while its writers read afresh, and FloatText's number form is checked on
 * its own.
 */
#include "data/config_ini.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <functional>
#include <limits>

#include "data/ini_file.h"
#include "fifo_watch.h"
#include "qt_print.h"

namespace {

using data::ConfigIni;

class ConfigIniTest : public ::testing::Test {
protected:
    // QIODevice::WriteOnly truncates, so each call replaces the whole file, and closing it at
    // scope end flushes the bytes before the next read. A failed ASSERT returns only from this
    // helper, not from the test.
    void Write(const QByteArray& bytes) {
        QFile f(config_.Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, so a missing file compares equal to "".
    QByteArray Bytes() const {
        QFile f(config_.Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The readers that fall back to a fixed default when their key is missing.
    void ExpectReadersAtTheirDefaults() const {
        EXPECT_EQ(config_.ReadMeterMaxima().vol, 36);
        EXPECT_FALSE(config_.ReadUse800X600());
        EXPECT_EQ(config_.ReadLogoName("ORVANE ELECTRONIC  "), "ORVANE ELECTRONIC  ");
        EXPECT_EQ(config_.ReadDefaultUserPassword(), "5291");
    }
    QTemporaryDir dir_;
    // Members are initialized in declaration order, so dir_ exists before config_ is built on its
    // path.
    ConfigIni config_{dir_.path()};
};

TEST_F(ConfigIniTest, CloseWritesTheElevenKeysInOrder) {
    data::CloseSettings s;
    s.pollInterval = 400;
    s.portName = "Com1";
    s.configuredBaud = 9600;
    s.supplyAddress = 3;
    s.powSetting = 1000000;  // whole numbers stay integers, never "1e+06"
    s.volMax = 36;
    s.curMax = 30;
    s.powMax = 108;
    s.use800X600 = false;
    // Under a locale with a decimal comma the file must not change.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(config_.WriteCloseSettings(s));
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(Bytes(),
              "[Config]\r\n"
              "Speed=400\r\n"
              "Port=Com1\r\n"
              "Baud=9600\r\n"
              "Power_Add=3\r\n"
              "Last_Vol=100\r\n"
              "Last_Cur=0\r\n"
              "Last_Pow=1000000\r\n"
              "Vol_Max=36\r\n"
              "Cur_Max=30\r\n"
              "Pow_Max=108\r\n"
              "Use800X600=0\r\n");

    // The start values 0, 0 lose to the file's keys here; with no file they would come back
    // unchanged.
    const data::CommSettings back = config_.LoadCommSettings(0, 0);
    EXPECT_EQ(back.pollInterval, 400);
    EXPECT_EQ(back.portName, "Com1");
    EXPECT_EQ(back.configuredBaud, 9600);
    EXPECT_EQ(back.supplyAddress, 3);
    EXPECT_EQ(back.volSetting, 100);
    EXPECT_EQ(back.curSetting, 0);
    EXPECT_EQ(back.powSetting, 1000000);
}

TEST_F(ConfigIniTest, CloseKeepsTheRestOfAnEditedFile) {
    // Line feeds only, no CRLF: the kept lines must come back byte for byte, with Speed replaced
    // in place and the new keys after it.
    Write("[LOGO]\nlogoname=ACME\n[Users]\nDefaultUserPassword=7788\n[Config]\nSpeed=250\n");
    ASSERT_TRUE(config_.WriteCloseSettings({}));
    const QByteArray after = Bytes();
    EXPECT_TRUE(
        after.startsWith("[LOGO]\nlogoname=ACME\n[Users]\nDefaultUserPassword=7788\n"
                         "[Config]\nSpeed=400\nPort=\nBaud=38400\n"));
    // The other sections still read as they were written.
    EXPECT_EQ(config_.ReadDefaultUserPassword(), "7788");
    EXPECT_EQ(config_.ReadLogoName("ORVANE ELECTRONIC  "), "ACME");
}

TEST_F(ConfigIniTest, ARefusedValueLosesOnlyItsOwnKey) {
    data::CloseSettings s;
    s.pollInterval = 250;
    s.portName = "Com2\n[Evil]";  // a line break could add a section
    EXPECT_FALSE(config_.WriteCloseSettings(s));
    EXPECT_FALSE(Bytes().contains("Evil"));
    // The refused Port is dropped, yet Speed=250 was still written and reads back.
    EXPECT_EQ(config_.LoadCommSettings(0, 0).pollInterval, 250);
}

TEST_F(ConfigIniTest, NoFileKeepsTheStartValues) {
    const data::CommSettings s = config_.LoadCommSettings(123, 4567);
    EXPECT_EQ(s.pollInterval, 123);
    EXPECT_EQ(s.powSetting, 4567);
    // Without a file the baud is 38400, while a file lacking Baud reads 9600 (see the next test).
    EXPECT_EQ(s.portName, "Com1");
    EXPECT_EQ(s.configuredBaud, 38400);
    EXPECT_EQ(s.volSetting, 100);
    ExpectReadersAtTheirDefaults();
    EXPECT_FALSE(config_.ReadComSettingFields().has_value());
    EXPECT_FALSE(config_.Exists());
}

TEST_F(ConfigIniTest, LinkSettingsTakeTheirDefaultsAndClamps) {
    struct Case {
        const char* line;
        int pollInterval;
        const char* port;
        int baud;
    };
    // Speed must lie in 200..1000, else it reads as 200; an unparsable value counts as missing and
    // reads as 400, while "0x12C" and "$12c" both read as 300. An empty Port gives "Com1" and a
    // longer one is cut to five characters, so "COM123" reads "COM12".
    const Case cases[] = {
        {"Speed=199", 200, "Com1", 9600},
        {"Speed=200", 200, "Com1", 9600},
        {"Speed=1000", 1000, "Com1", 9600},
        {"Speed=1001", 200, "Com1", 9600},
        {"Speed=4OO", 400, "Com1", 9600},  // not a number: missing
        {"Speed=0x12C", 300, "Com1", 9600},
        {"Speed=$12c", 300, "Com1", 9600},
        {"Port=", 400, "Com1", 9600},
        {"Port=COM16", 400, "COM16", 9600},
        {"Port=COM123", 400, "COM12", 9600},
        {"Baud=abc", 400, "Com1", 9600},  // garbled: missing, not an abort
        {"Baud=19200", 400, "Com1", 19200},
        {"Other=1", 400, "Com1", 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Write(QByteArray("[Config]\r\n") + c.line + "\r\n");
        const data::CommSettings s = config_.LoadCommSettings(0, 0);
        EXPECT_EQ(s.pollInterval, c.pollInterval);
        EXPECT_EQ(s.portName, c.port);
        EXPECT_EQ(s.configuredBaud, c.baud);
        // With a file present, a missing Last_Pow reads 108000 rather than the start value 0.
        EXPECT_EQ(s.powSetting, 108000);
    }
}

TEST_F(ConfigIniTest, MeterMaximaReplaceOnlyZero) {
    struct Case {
        const char* text;
        int vol, cur, pow;
    };
    // Only zero or a missing key takes the default; -5 and 60 stand, and the unparsable "x" falls
    // back to 108.
    const Case cases[] = {
        {"Vol_Max=0\nCur_Max=0\nPow_Max=0\n", 36, 3, 108},
        {"Vol_Max=-5\nCur_Max=60\nPow_Max=x\n", -5, 60, 108},
        {"", 36, 3, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write(QByteArray("[Config]\n") + c.text);
        const data::MeterMaxima m = config_.ReadMeterMaxima();
        EXPECT_EQ(m.vol, c.vol);
        EXPECT_EQ(m.cur, c.cur);
        EXPECT_EQ(m.pow, c.pow);
    }
}

TEST_F(ConfigIniTest, Use800X600IsAWholeNumberFlag) {
    // Any nonzero whole number is true; text that is not a number reads false like an empty value.
    const std::pair<const char*, bool> cases[] = {{"1", true},  {"2", true},    {"-1", true},
                                                  {"0", false}, {"yes", false}, {"", false}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        Write(QByteArray("[Config]\nUse800X600=") + value + "\n");
        EXPECT_EQ(config_.ReadUse800X600(), expected);
    }
}

TEST_F(ConfigIniTest, SettingsWindowFieldsAndTheirWrite) {
    Write("[LOGO]\nlogoname=ACME\n");
    // A file without a [Config] section still yields fields: port "com1", baud "9600", address 0.
    auto f = config_.ReadComSettingFields();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->port, "com1");
    EXPECT_EQ(f->baud, "9600");
    EXPECT_EQ(f->powerAdd, 0);

    QFile::remove(config_.Path());
    // The fields go out in the order Port, Baud, Power_Add, Speed, as given, trailing space and
    // negative address included.
    ASSERT_TRUE(config_.WriteComSettingFields({"COM3 ", "19200", -4, 30}));
    EXPECT_EQ(Bytes(), "[Config]\r\nPort=COM3 \r\nBaud=19200\r\nPower_Add=-4\r\nSpeed=30\r\n");
    ASSERT_TRUE(config_.WritePowerAdd(9));
    EXPECT_EQ(config_.LoadCommSettings(0, 0).supplyAddress, 9);
}

// Only a regular file is read: a FIFO (or a device) in its place reads as a
// file that cannot be read, never blocks, and is never written over.
TEST_F(ConfigIniTest, AFifoInPlaceOfTheFileReadsAsUnreadableWithoutBlocking) {
    ASSERT_TRUE(fifo_watch::MakeFifo(config_.Path().toStdString()));
    fifo_watch::BlockWatch watch(config_.Path().toStdString(), std::chrono::seconds(5));
    // The start values 600 and 5 are not used: the file exists, so each key reads as missing and
    // takes its missing-key default.
    const data::CommSettings settings = config_.LoadCommSettings(600, 5);
    EXPECT_EQ(settings.pollInterval, 400);  // the file is there, its keys read as missing
    EXPECT_EQ(settings.configuredBaud, 9600);
    EXPECT_EQ(config_.ReadMeterMaxima().vol, 36);
    EXPECT_FALSE(config_.ReadUse800X600());
    EXPECT_EQ(config_.ReadLogoName("ACME"), "ACME");
    EXPECT_FALSE(config_.WriteComSettingFields({"COM3", "9600", 4, 400}));
    EXPECT_FALSE(config_.WritePowerAdd(9));
    // The watch is ended before it is asked whether any call waited on the FIFO.
    watch.Done();
    EXPECT_FALSE(watch.Blocked()) << "a read waited on the FIFO";
    const QFileInfo still(config_.Path());
    EXPECT_TRUE(still.exists() && !still.isFile()) << "the FIFO was written over";
}

// A file far larger than the settings take reads as a file that cannot be read, even with
// every key at its start, and no writer replaces it.
TEST_F(ConfigIniTest, AnOversizedFileReadsAsUnreadableAndIsNeverWrittenOver) {
    QByteArray bytes =
        "[Config]\r\nSpeed=250\r\nPort=COM7\r\nBaud=19200\r\nPower_Add=5\r\nVol_Max=50\r\n"
        "Use800X600=1\r\n[LOGO]\r\nlogoname=ACME\r\n[Users]\r\nDefaultUserPassword=7788\r\n"
        "[Alias]\r\nPowerDb=Elsewhere\r\n";
    // One MiB of line breaks after the keys; every key above is then ignored.
    bytes += QByteArray(1024 * 1024, '\n');
    Write(bytes);
    const data::CommSettings settings = config_.LoadCommSettings(600, 5);
    EXPECT_EQ(settings.pollInterval, 400);
    EXPECT_EQ(settings.portName, "Com1");
    EXPECT_EQ(settings.configuredBaud, 9600);
    EXPECT_EQ(settings.supplyAddress, 0);
    ExpectReadersAtTheirDefaults();
    // The [Alias] entry is ignored too, so the folder falls back to PowerDb beside the file.
    EXPECT_EQ(config_.ReadPowerDbFolder(), dir_.filePath("PowerDb"));
    const auto fields = config_.ReadComSettingFields();
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->port, "com1");
    EXPECT_EQ(fields->powerAdd, 0);

    EXPECT_FALSE(config_.WriteCloseSettings({}));
    EXPECT_FALSE(config_.WriteComSettingFields({"COM3", "9600", 4, 400}));
    EXPECT_FALSE(config_.WritePowerAdd(9));
    // All three writers report failure and leave every byte as it was.
    EXPECT_TRUE(Bytes() == bytes) << "the file was written over";
}

// What a close writes, the next start reads: a file that the reader takes, up to its edited-file
// bound, takes the close's keys and is read again whole, and the exit after that saves again.
TEST_F(ConfigIniTest, ACloseNearTheSizeBoundIsReadBackAtTheNextStart) {
    const QByteArray keys =
        "[Config]\r\nSpeed=250\r\nPort=COM7\r\nBaud=19200\r\nPower_Add=5\r\n"
        "Last_Vol=100\r\nLast_Cur=0\r\nLast_Pow=5000\r\nVol_Max=50\r\nCur_Max=20\r\n"
        "Pow_Max=200\r\n";
    // Close adds Use800X600, and a saved Last_Vol of 5 reads back as 100.
    QByteArray keysLastVol5 = keys + "Use800X600=0\r\n";
    keysLastVol5.replace("Last_Vol=100", "Last_Vol=5");
    const QByteArray logo = "[LOGO]\r\nlogoname=ACME\r\n";

    data::CloseSettings typical;
    typical.pollInterval = 250;
    typical.portName = "COM7";
    typical.configuredBaud = 19200;
    typical.supplyAddress = 5;
    typical.powSetting = 5000;
    typical.volMax = 50;
    typical.curMax = 20;
    typical.powMax = 200;
    // Every value at its longest text: eleven-character numbers, five four-byte characters.
    constexpr int kLongest = std::numeric_limits<int>::min();
    data::CloseSettings longest;
    longest.pollInterval = kLongest;
    longest.portName = QString::fromUtf8(QByteArray("\xF0\x9F\x94\x8C").repeated(5));
    longest.configuredBaud = kLongest;
    longest.supplyAddress = kLongest;
    longest.powSetting = kLongest;
    longest.volMax = kLongest;
    longest.curMax = kLongest;
    longest.powMax = kLongest;
    longest.use800X600 = true;

    struct Case {
        const char* name;
        QByteArray head;  // padded with a comment line to `size` bytes
        qint64 size;
        bool terminated;  // whether that last line ends in a line break
        data::CloseSettings written;
        int pollIntervalRead;  // Speed outside 200..1000 reads as 200
    };
    // The last case has only the logo section, no terminating line break, and a Speed that reads
    // as 200 because INT_MIN is out of range.
    const Case cases[] = {
        {"keys first, no Use800X600", keys + logo, 65535, true, typical, 250},
        {"Last_Vol=5 grows to 100", keysLastVol5 + logo, 65536, true, typical, 250},
        {"no section, every key at its longest", logo, data::IniFile::kMaxEditedBytes, false,
         longest, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray comment = ";";
        // The ';' takes one byte and the CRLF two, so e.g. a terminated 65535-byte case gets 65535
        // - head - 3 x's and ends at exactly 65535 bytes.
        comment += QByteArray(c.size - c.head.size() - 1 - (c.terminated ? 2 : 0), 'x');
        const QByteArray before = c.head + comment + (c.terminated ? "\r\n" : "");
        ASSERT_EQ(before.size(), c.size);
        Write(before);

        ASSERT_TRUE(config_.WriteCloseSettings(c.written));
        const QByteArray after = Bytes();
        // The close grows the file past the edited bound, yet the next start must still read it
        // whole.
        EXPECT_GT(after.size(), data::IniFile::kMaxEditedBytes);
        EXPECT_TRUE(after.contains(comment));

        const data::CloseSettings& w = c.written;
        // A new object loaded from the folder stands for the next start of the program.
        const ConfigIni next = ConfigIni(dir_.path()).Loaded();
        const data::CommSettings comm = next.LoadCommSettings(0, 0);
        EXPECT_EQ(comm.pollInterval, c.pollIntervalRead);
        EXPECT_EQ(comm.portName, w.portName.str());
        EXPECT_EQ(comm.configuredBaud, w.configuredBaud);
        EXPECT_EQ(comm.supplyAddress, w.supplyAddress);
        EXPECT_EQ(comm.volSetting, 100);
        EXPECT_EQ(comm.curSetting, 0);
        EXPECT_EQ(comm.powSetting, w.powSetting);
        const data::MeterMaxima maxima = next.ReadMeterMaxima();
        EXPECT_EQ(maxima.vol, w.volMax);
        EXPECT_EQ(maxima.cur, w.curMax);
        EXPECT_EQ(maxima.pow, w.powMax);
        EXPECT_EQ(next.ReadUse800X600(), w.use800X600);
        EXPECT_EQ(next.ReadLogoName({}), "ACME");
        const auto fields = next.ReadComSettingFields();
        ASSERT_TRUE(fields.has_value());
        EXPECT_EQ(fields->port, w.portName.str());
        EXPECT_EQ(fields->baud, QString::number(w.configuredBaud));

        // The same settings written again give the same bytes, so each later exit keeps the file
        // stable.
        EXPECT_TRUE(config_.WriteCloseSettings(c.written));
        EXPECT_TRUE(Bytes() == after) << "the next exit changed the file";
    }
}

// A save that would leave a file the reader refuses is not made: the file stays as it was and
// is still read.
TEST_F(ConfigIniTest, AWriteOverTheSizeBoundIsRefusedAndKeepsTheFile) {
    const QByteArray head = "[Config]\r\nSpeed=250\r\nPort=COM7\r\nPower_Add=5\r\n;";
    const qint64 size = data::IniFile::kMaxFileBytes;
    // The file sits exactly at kMaxFileBytes (the x's fill the gap after the head and before the
    // CRLF), so any write that adds a byte would go past it.
    const QByteArray before = head + QByteArray(size - head.size() - 2, 'x') + "\r\n";
    struct Case {
        const char* name;
        std::function<bool(const ConfigIni&)> write;
    };
    // Each write grows the file: close adds its missing keys, the settings window adds Baud, and
    // Power_Add=-1000 is four bytes longer than 5.
    const Case cases[] = {
        {"close", [](const ConfigIni& c) { return c.WriteCloseSettings({}); }},
        {"settings window",
         [](const ConfigIni& c) {
             return c.WriteComSettingFields({"COM3", "9600", 4, 400});
         }},
        {"registration", [](const ConfigIni& c) { return c.WritePowerAdd(-1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(before);
        EXPECT_FALSE(c.write(config_));
        EXPECT_TRUE(Bytes() == before) << "the file was written over";
        // The untouched file still reads normally after the refused write.
        const data::CommSettings comm = config_.LoadCommSettings(0, 0);
        EXPECT_EQ(comm.pollInterval, 250);
        EXPECT_EQ(comm.portName, "COM7");
        EXPECT_EQ(comm.supplyAddress, 5);
    }
}

// The readers of a loaded copy share its one reading; the writers still read the file as
// it is, so they keep what was changed since.
TEST_F(ConfigIniTest, ALoadedCopyReadsOnceAndItsWritersReadAfresh) {
    Write("[Config]\nSpeed=250\nVol_Max=50\n[LOGO]\nlogoname=ACME\n");
    // Taken before the rewrite, so its readers keep the first contents while config_ sees the new
    // ones.
    const ConfigIni loaded = config_.Loaded();
    Write("[Config]\nSpeed=300\nVol_Max=60\n[LOGO]\nlogoname=Other\n");
    EXPECT_EQ(loaded.LoadCommSettings(0, 0).pollInterval, 250);
    EXPECT_EQ(loaded.ReadMeterMaxima().vol, 50);
    EXPECT_EQ(loaded.ReadLogoName({}), "ACME");
    EXPECT_EQ(config_.ReadLogoName({}), "Other");

    // The write edits the current file: it keeps Speed=300 and "Other" and inserts Power_Add at
    // the end of [Config], before [LOGO], with line feeds.
    ASSERT_TRUE(loaded.WritePowerAdd(9));
    EXPECT_EQ(Bytes(), "[Config]\nSpeed=300\nVol_Max=60\nPower_Add=9\n[LOGO]\nlogoname=Other\n");
}

TEST(FloatText, WholeValuesAreIntegers) {
    // Under the C locale, so the decimal point is '.'.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(data::FloatText(0), "0");
    // Negative zero prints as "0", not "-0".
    EXPECT_EQ(data::FloatText(-0.0), "0");
    EXPECT_EQ(data::FloatText(108000), "108000");
    EXPECT_EQ(data::FloatText(1e6), "1000000");
    EXPECT_EQ(data::FloatText(-36), "-36");
    EXPECT_EQ(data::FloatText(108.5), "108.5");
}

}  // namespace
