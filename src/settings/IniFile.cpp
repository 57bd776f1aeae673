/*
 * Parses ini bytes in one forward pass into groups that keep their keys in file order. Each round
 * cuts one line off the rest, decodes it, and treats it as blank, comment, group header or key.
 * Duplicate groups and keys are all stored; the lookups scan from the front, which is what makes
 * the first one win.
 */
#include "settings/IniFile.h"

#include <QStringDecoder>

namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Decoding line by line confines the Latin-1 fallback to the line that needs it. The error flag
// means something only after the conversion to QString has run the decoder.
QString DecodeLine(QByteArrayView line) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(line);
    if (utf8.hasError()) {
        return QString::fromLatin1(line);
    }
    return text;
}

} // namespace

std::optional<QString> IniGroup::value(QStringView key) const {
    for (const Entry& entry : entries) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0) {
            return entry.value;
        }
    }
    return std::nullopt;
}

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile file;
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF")) {
        rest = rest.sliced(3);
    }

    // Points into m_groups, so it is taken anew after every append, which may move the elements.
    IniGroup* current = nullptr;
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != '\r' && rest[end] != '\n') {
            ++end;
        }
        const QString line = DecodeLine(rest.first(end));
        qsizetype next = end;
        if (next < rest.size() && rest[next] == '\r') {
            ++next;
        }
        // Taken after an optional CR, so CR LF ends one line, while LF CR ends two.
        if (next < rest.size() && rest[next] == '\n') {
            ++next;
        }
        rest = rest.sliced(next);

        QStringView text(line);
        while (!text.isEmpty() && IsBlank(text.front())) {
            text = text.sliced(1);
        }
        if (text.isEmpty() || text.front() == QLatin1Char(';')) {
            continue;
        }
        if (text.front() == QLatin1Char('[')) {
            text = text.sliced(1);
            // A header without "]" takes the rest of the line as its name; text after "]" is
            // ignored.
            const qsizetype close = text.indexOf(QLatin1Char(']'));
            file.m_groups.append(IniGroup{(close < 0 ? text : text.first(close)).toString(), {}});
            current = &file.m_groups.back();
            continue;
        }
        // A line without "=" is no key; keys before the first group belong to none.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0 || current == nullptr) {
            continue;
        }
        QStringView key = text.first(equals);
        while (!key.isEmpty() && IsBlank(key.back())) {
            key.chop(1);
        }
        // Split at the first "=", so "a = b=c " gives key "a" and value "b=c ", trailing blank
        // included.
        QStringView value = text.sliced(equals + 1);
        while (!value.isEmpty() && IsBlank(value.front())) {
            value = value.sliced(1);
        }
        current->entries.append(IniGroup::Entry{key.toString(), value.toString()});
    }
    return file;
}

const IniGroup* IniFile::group(QStringView name) const {
    for (const IniGroup& group : m_groups) {
        if (group.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &group;
        }
    }
    return nullptr;
}
