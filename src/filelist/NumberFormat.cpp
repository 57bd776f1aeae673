#include "filelist/NumberFormat.h"

#include "platform/Locale.h"

#include <charconv>
#include <utility>

namespace {

// One override per thread: formatting on a worker thread is never affected by a
// test's scope on another.
thread_local const NumberSeparators* overrideSeparators = nullptr;

// Fixed-point text with ten decimals, then trailing zeros and a trailing point
// removed. Written with to_chars so that the C library's locale cannot put a
// comma in.
QString BasicNumberText(double x) {
    // A double's integer part has at most 309 digits.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 10);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    if (text == QLatin1String("-0")) {
        text = QStringLiteral("0");
    }
    return text;
}

// Moves the digits to the tail three at a time from the right, putting the
// separator between groups but never after a lone minus sign.
QString GroupThousands(QString digits, QString tail, const QString& separator) {
    bool first = true;
    while (!digits.isEmpty() && digits != QLatin1String("-")) {
        if (!first) {
            tail.prepend(separator);
        }
        first = false;
        const qsizetype take = qMin<qsizetype>(3, digits.size());
        tail.prepend(digits.right(take));
        digits.chop(take);
    }
    return digits + tail;
}

} // namespace

NumberSeparators UserNumberSeparators() {
    if (overrideSeparators != nullptr) {
        return *overrideSeparators;
    }
    NumberSeparators separators;
    if (const auto thousands = platform::LocaleThousandsSeparator()) {
        separators.thousands = *thousands;
    }
    if (const auto decimal = platform::LocaleDecimalSeparator()) {
        separators.decimal = *decimal;
    }
    return separators;
}

ScopedNumberSeparators::ScopedNumberSeparators(NumberSeparators separators)
    : m_previous(overrideSeparators), m_separators(std::move(separators)) {
    overrideSeparators = &m_separators;
}

ScopedNumberSeparators::~ScopedNumberSeparators() {
    overrideSeparators = m_previous;
}

QString FormatThousands(int64_t n) {
    return FormatThousands(n, UserNumberSeparators());
}

QString FormatThousands(int64_t n, const NumberSeparators& separators) {
    return GroupThousands(QString::number(n), QString(), separators.thousands);
}

QString FormatDecimal(double x, int decimals) {
    return FormatDecimal(x, decimals, UserNumberSeparators());
}

QString FormatDecimal(double x, int decimals, const NumberSeparators& separators) {
    const QString text = BasicNumberText(x);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    const QString kept = fraction.left(qMax(decimals, 0));
    // Without fraction digits the decimal mark is left out altogether.
    return GroupThousands(integerPart, kept.isEmpty() ? QString() : separators.decimal + kept,
                          separators.thousands);
}

QString FormatSize(int64_t bytes, int decimals) {
    return FormatSize(bytes, decimals, UserNumberSeparators());
}

QString FormatSize(int64_t bytes, int decimals, const NumberSeparators& separators) {
    static const char* const units[] = {"", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    if (unit >= 6) {
        return QStringLiteral("Overflow");
    }
    decimals = qMax(decimals, 0);
    QString text = FormatDecimal(value, decimals, separators);
    const QString zeros = separators.decimal + QString(decimals, QLatin1Char('0'));
    if (decimals > 0 && text.endsWith(zeros)) {
        text.chop(zeros.size());
    }
    if (text.endsWith(separators.decimal)) {
        text.chop(separators.decimal.size());
    }
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}
