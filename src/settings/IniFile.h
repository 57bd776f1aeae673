#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// One "[name]" section of an ini text with its keys in file order.
struct IniGroup {
    struct Entry {
        QString key;
        QString value; // leading blanks and tabs already skipped
    };
    QString name;
    QList<Entry> entries;

    // The value of the first key of that name (case-insensitive).
    std::optional<QString> value(QStringView key) const;
};

// A lenient reader of hand-editable ini texts: optional UTF-8 byte order mark,
// CR, LF or CR LF line ends, blanks and tabs before a line, ";" comments, group
// and key names compared without regard to letter case, and the first group
// and first key of a name win.
class IniFile {
  public:
    // Text is UTF-8; a line that is not valid UTF-8 is taken as Latin-1 so
    // that a file saved in an 8-bit code page still yields its keys.
    static IniFile parse(const QByteArray& bytes);

    // The first group of that name (case-insensitive); null if there is none.
    const IniGroup* group(QStringView name) const;

    const QList<IniGroup>& groups() const { return m_groups; }

  private:
    QList<IniGroup> m_groups;
};
