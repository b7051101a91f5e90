#include "data/ini_file.h"

#include <QSaveFile>
#include <QStringDecoder>

#include "data/regular_file.h"
#include "data/short_text.h"

namespace data {

namespace {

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
    if (t.startsWith(u';')) {
        return std::nullopt;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) {
        return std::nullopt;
    }
    KeyLine kl{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
    const QString& v = kl.value;
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
        kl.value = v.mid(1, v.size() - 2);
    }
    return kl;
}

bool HasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

}  // namespace

IniFile IniFile::Load(const QString& path) {
    IniFile ini(path);
    const OpenedFile file = OpenRegularFile(path);
    if (file.missing) {
        return ini;
    }
    ini.existed_ = true;
    if (!file.file) {
        ini.unreadable_ = true;
        return ini;
    }
    const QByteArray all = file.file->readAll();
    qsizetype start = 0;
    while (start < all.size()) {
        const qsizetype nl = all.indexOf('\n', start);
        Line line;
        if (nl < 0) {
            line.text = all.mid(start);
            start = all.size();
        } else {
            line.text = all.mid(start, nl - start);
            line.eol = "\n";
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.eol = "\r\n";
            }
            start = nl + 1;
        }
        ini.lines_.append(line);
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
        QByteArray text = lines_[i].text;
        if (i == 0 && text.startsWith(kUtf8Bom)) {
            text.remove(0, kUtf8Bom.size());
        }
        const auto name = HeaderName(LineText(text));
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

qsizetype IniFile::SectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < lines_.size() && !HeaderName(LineText(lines_[i].text))) {
        ++i;
    }
    return i;
}

std::optional<qsizetype> IniFile::FindKey(qsizetype header, const QString& key) const {
    const qsizetype end = SectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const auto kl = ParseKeyLine(LineText(lines_[i].text));
        if (kl && SameName(kl->key, key)) {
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
    return ParseKeyLine(LineText(lines_[*at].text))->value;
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
            QByteArray& text = lines_[*at].text;
            text.truncate(text.indexOf('=') + 1);
            text += value.toUtf8();
            return true;
        }
        // After the section's last non-blank line, so blank separators stay.
        qsizetype insertAt = SectionEnd(*header);
        while (insertAt > *header + 1 && lines_[insertAt - 1].text.trimmed().isEmpty()) {
            --insertAt;
        }
        if (lines_[insertAt - 1].eol.isEmpty()) {
            lines_[insertAt - 1].eol = eol;
        }
        lines_.insert(insertAt, Line{keyLine, eol});
        return true;
    }
    if (!lines_.isEmpty() && lines_.back().eol.isEmpty()) {
        lines_.back().eol = eol;
    }
    lines_.append(Line{'[' + section.toUtf8() + ']', eol});
    lines_.append(Line{keyLine, eol});
    return true;
}

bool IniFile::Save() const {
    if (unreadable_) {
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = Bytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace data
