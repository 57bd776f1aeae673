#pragma once

#include <QString>
#include <cstdint>

// Number and byte-size texts as the user sees them in the list, the status bar,
// the progress windows and the build log, with the user's digit grouping and
// decimal mark.

struct NumberSeparators {
    QString thousands = QStringLiteral(",");
    QString decimal = QStringLiteral(".");
};

// The separators of the user's locale, read anew at every call so that a change
// of the regional settings shows at once; "," and "." stand in for a locale that
// cannot answer. Inside a ScopedNumberSeparators the override is returned instead.
NumberSeparators UserNumberSeparators();

// Makes the formatting calls of this thread use fixed separators for as long as
// the object lives, so that texts written into files can be compared byte for
// byte whatever the machine's locale. Scopes nest.
class ScopedNumberSeparators {
  public:
    explicit ScopedNumberSeparators(NumberSeparators separators);
    ~ScopedNumberSeparators();
    ScopedNumberSeparators(const ScopedNumberSeparators&) = delete;
    ScopedNumberSeparators& operator=(const ScopedNumberSeparators&) = delete;

  private:
    const NumberSeparators* m_previous;
    NumberSeparators m_separators;
};

// Whole number with its digits grouped in threes: 1234567 gives "1,234,567".
QString FormatThousands(int64_t n);
QString FormatThousands(int64_t n, const NumberSeparators& separators);

// Real number, grouped, with at most `decimals` fraction digits; the digits
// beyond are cut, not rounded, and no zeros are added: (1.99, 1) gives "1.9",
// (2.0, 2) gives "2".
QString FormatDecimal(double x, int decimals);
QString FormatDecimal(double x, int decimals, const NumberSeparators& separators);

// Byte count in units of 1024 with at most `decimals` fraction digits and the
// unit after a blank ("1.5 KB"); below 1024 the unit is empty, so the text ends
// with the blank ("1,023 "). From 1024 to the power 6 on the text is "Overflow".
QString FormatSize(int64_t bytes, int decimals);
QString FormatSize(int64_t bytes, int decimals, const NumberSeparators& separators);
