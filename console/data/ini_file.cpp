/*
 * Reads an INI file into a list of lines that keep their exact bytes and line endings, each
 * decoded once into a section header, a key and value, or neither. Load splits the bytes at each
 * '\n', noting a '\r' before it, and MakeLine classifies each piece. Value and ReadString find
 * names through FindSection, SectionEnd and FindKey, which scan lines_ in order, so the first
 * match wins. SetValue rebuilds or inserts only the lines it needs, and Save joins every line's
 * text and eol back together, so untouched lines come out byte for byte as read.
 */
#include "data/ini_file.h"

#include <QSaveFile>
#include <QStringDecoder>

#include "data/regular_file.h"
#include "data/short_text.h"

namespace data {

namespace {

// ReadString cuts fallbacks to this length as well as stored values.
constexpr int kMaxValueChars = 2047;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// A line as it is spelled. QString::fromUtf8 would drop a byte order mark at the start of
// every line; only the file's first line may carry one, and FindSection takes it off there.
QString LineText(const QByteArray& bytes) {
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(bytes);
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Section name of a header line "[name]", or nothing for any other line.
std::optional<QString> HeaderName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'[')) {
        return std::nullopt;
    }
    // A header missing its ']' takes the rest of the line as its name. For "[ Main ]x" the name is
    // "Main", and the text after ']' is ignored.
    qsizetype close = t.indexOf(u']');
    if (close < 0) {
        close = t.size();
    }
    return t.mid(1, close - 1).trimmed();
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> ParseKeyLine(const QString& line) {
    const QString t = line.trimmed();
    // A comment line is never a key line, even when it holds '=', as in "; a=b".
    if (t.startsWith(u';')) {
        return std::nullopt;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) {
        return std::nullopt;
    }
    // The split is at the first '=', so a value may contain '=': "Path = a=b" gives key "Path" and
    // value "a=b".
    KeyLine kl{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
    const QString& v = kl.value;
    // Quotes come off only when both ends hold the same quote character. "'x\"" and a lone "\""
    // stay as they are.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
        kl.value = v.mid(1, v.size() - 2);
    }
    return kl;
}

bool HasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

}  // namespace

IniFile::Line IniFile::MakeLine(QByteArray text, QByteArray eol, bool first) {
    Line line{std::move(text), std::move(eol), std::nullopt, std::nullopt, QString()};
    QByteArray spelled = line.text;
    // Only the decoded copy loses the mark; text keeps it, so Bytes writes it back.
    if (first && spelled.startsWith(kUtf8Bom)) {
        spelled.remove(0, kUtf8Bom.size());
    }
    const QString decoded = LineText(spelled);
    line.section = HeaderName(decoded);
    if (!line.section) {
        if (auto kl = ParseKeyLine(decoded)) {
            line.key = std::move(kl->key);
            line.value = std::move(kl->value);
        }
    }
    return line;
}

IniFile IniFile::Load(const QString& path) {
    IniFile ini(path);
    const OpenedFile file = OpenRegularFile(path);
    if (file.missing) {
        return ini;
    }
    ini.existed_ = true;
    // The size is the open file's, so nothing of an oversized file is read;
    // a file that grew after the check still yields no more than the bound.
    if (!file.file || file.file->size() > kMaxFileBytes) {
        ini.unreadable_ = true;
        return ini;
    }
    // Reads one byte past the bound, so a file that grew since the size check shows up as too
    // large.
    const QByteArray all = file.file->read(kMaxFileBytes + 1);
    if (all.size() > kMaxFileBytes || file.file->error() != QFileDevice::NoError) {
        ini.unreadable_ = true;
        return ini;
    }
    qsizetype start = 0;
    while (start < all.size()) {
        // "a\r\nb" gives line "a" with eol "\r\n", then "b" with an empty eol. A final '\n' adds
        // no empty line, because the loop stops once start reaches the size.
        const qsizetype nl = all.indexOf('\n', start);
        QByteArray text;
        QByteArray eol;
        if (nl < 0) {
            text = all.mid(start);
            start = all.size();
        } else {
            text = all.mid(start, nl - start);
            eol = "\n";
            if (text.endsWith('\r')) {
                text.chop(1);
                eol = "\r\n";
            }
            start = nl + 1;
        }
        ini.lines_.append(MakeLine(std::move(text), std::move(eol), ini.lines_.isEmpty()));
    }
    return ini;
}

QByteArray IniFile::Bytes() const {
    QByteArray out;
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

std::optional<qsizetype> IniFile::FindSection(const QString& section) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (lines_[i].section && SameName(*lines_[i].section, section)) {
            return i;
        }
    }
    return std::nullopt;
}

qsizetype IniFile::SectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < lines_.size() && !lines_[i].section) {
        ++i;
    }
    return i;
}

std::optional<qsizetype> IniFile::FindKey(qsizetype header, const QString& key) const {
    const qsizetype end = SectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (lines_[i].key && SameName(*lines_[i].key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
    const auto header = FindSection(section);
    if (!header) {
        return std::nullopt;
    }
    const auto at = FindKey(*header, key);
    if (!at) {
        return std::nullopt;
    }
    return lines_[*at].value;
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& fallback) const {
    return CutText(Value(section, key).value_or(fallback), kMaxValueChars);
}

QByteArray IniFile::LineEnding() const {
    for (const Line& l : lines_) {
        if (!l.eol.isEmpty()) {
            return l.eol;
        }
    }
    // A file that has no line ending yet gets CRLF.
    return "\r\n";
}

bool IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || HasLineBreak(section) ||
        HasLineBreak(key) || HasLineBreak(value)) {
        return false;
    }
    const QByteArray eol = LineEnding();
    const QByteArray keyLine = key.toUtf8() + '=' + value.toUtf8();
    const auto header = FindSection(section);
    if (header) {
        if (const auto at = FindKey(*header, key)) {
            // Keep the key as it is spelled in the file; replace only the value.
            Line& line = lines_[*at];
            QByteArray text = line.text;
            // FindKey matched this line's key, so it holds an '='. Everything up to and including
            // that '=' is kept: "Port = 1" set to 2 becomes "Port =2".
            text.truncate(text.indexOf('=') + 1);
            text += value.toUtf8();
            line = MakeLine(std::move(text), line.eol, *at == 0);
            return true;
        }
        // After the section's last non-blank line, so blank separators stay.
        qsizetype insertAt = SectionEnd(*header);
        // With lines header, "a=1", "" and the next header, SectionEnd gives 3; backing up to 2
        // puts the new key right after "a=1".
        while (insertAt > *header + 1 && lines_[insertAt - 1].text.trimmed().isEmpty()) {
            --insertAt;
        }
        // The line before the insertion point may be the file's unterminated last line; it gets an
        // ending so the new key does not run onto it.
        if (lines_[insertAt - 1].eol.isEmpty()) {
            lines_[insertAt - 1].eol = eol;
        }
        lines_.insert(insertAt, MakeLine(keyLine, eol, false));
        return true;
    }
    // As above, an unterminated last line is ended before the new section is appended after it.
    if (!lines_.isEmpty() && lines_.back().eol.isEmpty()) {
        lines_.back().eol = eol;
    }
    lines_.append(MakeLine('[' + section.toUtf8() + ']', eol, lines_.isEmpty()));
    lines_.append(MakeLine(keyLine, eol, false));
    return true;
}

bool IniFile::Save() const {
    const QByteArray bytes = Bytes();
    if (unreadable_ || bytes.size() > kMaxFileBytes) {
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        // Discards the temporary file, so the target keeps its old contents.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace data
