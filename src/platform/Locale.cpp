#include "platform/Locale.h"

#include <QLocale>

namespace platform {

namespace {

std::optional<QString> NonEmpty(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// A numeric day, month or year field of a date format, with the literal text
// that follows it up to the next field.
struct DateField {
    QChar letter;
    QString following;
};

// Splits a QLocale date format into its day, month and year fields in order of
// appearance. Quoted text counts as literal text; day names ("ddd", "dddd")
// are neither a field nor a separator and are passed over.
QList<DateField> DateFields(const QString& format) {
    QList<DateField> fields;
    QString literal;
    auto endLiteral = [&] {
        if (!fields.isEmpty()) {
            fields.last().following = literal;
        }
        literal.clear();
    };
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            literal += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c.isLetter()) {
            qsizetype run = i;
            while (run < format.size() && format.at(run) == c) {
                ++run;
            }
            const qsizetype length = run - i;
            const bool dayName = c == QLatin1Char('d') && length >= 3;
            if (!dayName &&
                (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y'))) {
                endLiteral();
                fields.append({c, QString()});
            }
            i = run;
            continue;
        }
        literal += c;
        ++i;
    }
    return fields;
}

} // namespace

std::optional<QString> LocaleThousandsSeparator() {
    return NonEmpty(QLocale::system().groupSeparator());
}

std::optional<QString> LocaleDecimalSeparator() {
    return NonEmpty(QLocale::system().decimalPoint());
}

std::optional<QString> LocaleShortDateOrder() {
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (format.isEmpty()) {
        return std::nullopt;
    }
    QString order;
    for (const DateField& field : DateFields(format)) {
        order += field.letter;
    }
    if (order == QLatin1String("Mdy")) {
        return QStringLiteral("0");
    }
    if (order == QLatin1String("dMy")) {
        return QStringLiteral("1");
    }
    if (order == QLatin1String("yMd")) {
        return QStringLiteral("2");
    }
    // Any other text stands for an order that is none of the three.
    return order.isEmpty() ? QStringLiteral("?") : order;
}

std::optional<QString> LocaleDateSeparator() {
    const QList<DateField> fields = DateFields(QLocale::system().dateFormat(QLocale::ShortFormat));
    if (fields.size() < 2) {
        return std::nullopt;
    }
    return NonEmpty(fields.first().following);
}

} // namespace platform
