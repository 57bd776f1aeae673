/*
 * Checks how integers, decimal numbers and byte counts become text, and where the separators come
 * from. Table rows go through one helper that picks the formatter, and each row is checked under
 * two separator conventions. Two further tests show that the C library's locale has no effect on
 * decimals, and that a scoped override serves calls without separators until its scope ends.
 */
#include "filelist/NumberFormat.h"

#include "Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

namespace {

const NumberSeparators kPointDecimal{QStringLiteral(","), QStringLiteral(".")};
const NumberSeparators kCommaDecimal{QStringLiteral("."), QStringLiteral(",")};

enum class Call { Thousands, Decimal, Size };

struct FormatCase {
    const char* name;
    Call call;
    int64_t integer; // the argument of FormatThousands and FormatSize
    double real;     // the argument of FormatDecimal
    // The most decimals to show, not a fixed number: 1.5 with 2 gives 1.5, unpadded. Thousands
    // cases leave it unused.
    int decimals;
    const char* pointDecimal; // expected with "," grouping and "." decimals
    const char* commaDecimal; // expected with "." grouping and "," decimals
};

QString Format(const FormatCase& c, const NumberSeparators& separators) {
    switch (c.call) {
    case Call::Thousands:
        return FormatThousands(c.integer, separators);
    case Call::Decimal:
        return FormatDecimal(c.real, c.decimals, separators);
    case Call::Size:
        return FormatSize(c.integer, c.decimals, separators);
    }
    return {};
}

class NumberFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormatTest, GivesTheTextInBothConventions) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Format(c, kPointDecimal).toStdString(), c.pointDecimal);
    EXPECT_EQ(Format(c, kCommaDecimal).toStdString(), c.commaDecimal);
}

constexpr int64_t kKB = 1024;
constexpr int64_t kMB = kKB * kKB;
// This is 2^50. Even 1024 * kPB, 2^60, fits in int64_t, so the Overflow case tests the end of the
// units, not an overflow in the multiplication.
constexpr int64_t kPB = kMB * kMB * kKB;

const FormatCase kCases[] = {
    {"Millions", Call::Thousands, 1234567, 0, 0, "1,234,567", "1.234.567"},
    {"NegativeThousands", Call::Thousands, -1234, 0, 0, "-1,234", "-1.234"},
    {"NoSeparatorAfterMinus", Call::Thousands, -123, 0, 0, "-123", "-123"},
    {"Zero", Call::Thousands, 0, 0, 0, "0", "0"},
    {"SmallestInteger", Call::Thousands, INT64_MIN, 0, 0, "-9,223,372,036,854,775,808",
     "-9.223.372.036.854.775.808"},
    {"DecimalsCut", Call::Decimal, 0, 1234.5678, 2, "1,234.56", "1.234,56"},
    {"CutNotRounded", Call::Decimal, 0, 1.99, 1, "1.9", "1,9"},
    {"NoPadding", Call::Decimal, 0, 1.5, 2, "1.5", "1,5"},
    {"WholeValueHasNoMark", Call::Decimal, 0, 2.0, 2, "2", "2"},
    {"RoundedAtTenthDecimal", Call::Decimal, 0, 99.999999999999, 1, "100", "100"},
    {"NoDecimalsWanted", Call::Decimal, 0, 1234.9, 0, "1,234", "1.234"},
    {"CutToZeroDigits", Call::Decimal, 0, 7.04, 1, "7.0", "7,0"},
    {"NegativeCutTowardZero", Call::Decimal, 0, -1234.5678, 2, "-1,234.56", "-1.234,56"},
    {"NegativeFractionKeepsSign", Call::Decimal, 0, -0.25, 1, "-0.2", "-0,2"},
    {"NegativeZero", Call::Decimal, 0, -0.0, 2, "0", "0"},
    {"TinyNegativeIsZero", Call::Decimal, 0, -1e-12, 2, "0", "0"},
    {"SizeZero", Call::Size, 0, 0, 1, "0 ", "0 "},
    {"SizeBelowKilobyte", Call::Size, 1023, 0, 1, "1,023 ", "1.023 "},
    {"OneKilobyte", Call::Size, 1024, 0, 1, "1 KB", "1 KB"},
    {"CutZeroDropped", Call::Size, 1075, 0, 1, "1 KB", "1 KB"},
    {"HalfKilobyte", Call::Size, 1536, 0, 1, "1.5 KB", "1,5 KB"},
    {"Kilobytes", Call::Size, 1000000, 0, 1, "976.5 KB", "976,5 KB"},
    {"MegabytesCut", Call::Size, 2516582, 0, 1, "2.3 MB", "2,3 MB"},
    {"MegabytesWhole", Call::Size, 123456789, 0, 0, "117 MB", "117 MB"},
    {"TwoDecimals", Call::Size, 1153433, 0, 2, "1.09 MB", "1,09 MB"},
    {"OneDecimalMegabytes", Call::Size, 1234567, 0, 1, "1.1 MB", "1,1 MB"},
    {"InnerZeroKept", Call::Size, 1154482, 0, 2, "1.10 MB", "1,10 MB"},
    {"AllZeroDecimalsDropped", Call::Size, 1052770, 0, 2, "1 MB", "1 MB"},
    {"NegativeSize", Call::Size, -1, 0, 1, "-1 ", "-1 "},
    {"LargestUnit", Call::Size, 1023 * kPB, 0, 1, "1,023 PB", "1.023 PB"},
    {"Overflow", Call::Size, 1024 * kPB, 0, 1, "Overflow", "Overflow"},
    {"LargestInteger", Call::Size, INT64_MAX, 0, 1, "Overflow", "Overflow"},
};

INSTANTIATE_TEST_SUITE_P(Examples, NumberFormatTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             // This becomes part of the test's name, so case names must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(NumberSeparatorsTest, DecimalsIgnoreTheCLocale) {
    // A Qt application takes the C library's locale from the environment; the
    // separators must come from the user's settings only.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // French writes decimals with a comma, so a formatter that used the C locale would give itself
    // away here.
    if (std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
        DUZERE_PREREQUISITE_MISSING("no fr_FR.UTF-8 locale installed");
    }
    const QString text = FormatDecimal(1234.5678, 2, kPointDecimal);
    // Put back before the check, so a failure does not leave later tests in French. The name was
    // copied to a string because a later setlocale call may overwrite the returned buffer.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, QStringLiteral("1,234.56"));
}

TEST(NumberSeparatorsTest, ScopedOverrideNestsAndRestores) {
    const NumberSeparators outside = UserNumberSeparators();
    {
        ScopedNumberSeparators comma(kCommaDecimal);
        EXPECT_EQ(FormatSize(1536, 1), QStringLiteral("1,5 KB"));
        {
            // The innermost override wins, and its end brings back the outer one, not the user's
            // own settings.
            ScopedNumberSeparators blank({QStringLiteral(" "), QStringLiteral(".")});
            EXPECT_EQ(FormatThousands(1234567), QStringLiteral("1 234 567"));
            EXPECT_EQ(FormatDecimal(1234.5, 1), QStringLiteral("1 234.5"));
        }
        EXPECT_EQ(FormatThousands(1234567), QStringLiteral("1.234.567"));
    }
    const NumberSeparators after = UserNumberSeparators();
    EXPECT_EQ(after.thousands, outside.thousands);
    EXPECT_EQ(after.decimal, outside.decimal);
}

} // namespace
