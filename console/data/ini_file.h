// A small INI file with the Windows profile rules that Config.ini relies on:
// section and key names match case-insensitively, blanks around names and
// values are trimmed, a value in matching quotes is unquoted, the first of
// duplicate sections or keys wins, and lines starting with ';' are comments.
// A write changes only the line it must; every other byte stays as it was.
// (QSettings sorts, quotes and matches case-sensitively, so it will not do.)
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace data {

class IniFile {
public:
    // Config.ini's keys take a few hundred bytes and a file edited by hand
    // with comments stays far below this; a larger file is not a settings
    // file, and reading it (and every lookup in it) would hold the program.
    static constexpr qint64 kMaxEditedBytes = 64 * 1024;
    // Room above that for the keys the program writes itself, so that a file
    // of up to kMaxEditedBytes, whatever it holds, still reads at the next
    // start once the program has written its keys into it. The close's eleven
    // keys at their longest, with their section, take under a quarter of it;
    // the rest is left for the settings window's free texts.
    static constexpr qint64 kOwnKeysRoom = 1024;
    // Load reads no larger file and Save writes none.
    static constexpr qint64 kMaxFileBytes = kMaxEditedBytes + kOwnKeysRoom;

    // Reads the whole file. A missing or unreadable file, one that is not a
    // regular file, or one larger than kMaxFileBytes reads as empty; reading
    // never creates the file.
    static IniFile Load(const QString& path);

    const QString& Path() const { return path_; }
    // True when the file was there when it was loaded.
    bool Existed() const { return existed_; }

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // The value, or `fallback` when the section or the key is missing. Like
    // the Windows profile functions, at most 2047 characters come back.
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;

    // Replaces the value of the key in place, else adds the key at the end of
    // its section, else adds the section at the end of the file. False (and
    // nothing changed) when a name is empty or a text holds a line break,
    // which would smuggle in lines of its own.
    bool SetValue(const QString& section, const QString& key, const QString& value);

    // Writes a temporary file beside the target and renames it over the
    // target, so a failed save never leaves a half-written Config.ini. A file
    // that existed but could not be read is never overwritten, and a result
    // larger than kMaxFileBytes is not written: Load would refuse it.
    bool Save() const;

    QByteArray Bytes() const;

private:
    struct Line {
        QByteArray text;  // without its line ending
        QByteArray eol;   // "\r\n", "\n", or empty for an unterminated last line
        // Decoded once, so that a lookup compares names only: the name of a
        // header line, or the key and value of a key line.
        std::optional<QString> section;
        std::optional<QString> key;
        QString value;
    };

    explicit IniFile(QString path) : path_(std::move(path)) {}
    // `first`: the file's first line, the only one whose byte order mark is
    // not part of its text.
    static Line MakeLine(QByteArray text, QByteArray eol, bool first);
    std::optional<qsizetype> FindSection(const QString& section) const;
    // One past the last line of the section whose header is at `header`.
    qsizetype SectionEnd(qsizetype header) const;
    std::optional<qsizetype> FindKey(qsizetype header, const QString& key) const;
    QByteArray LineEnding() const;

    QString path_;
    bool existed_ = false;
    bool unreadable_ = false;
    QList<Line> lines_;
};

}  // namespace data
