/*
 * Checks how one "key=value" text is applied to a Settings record. The parameterized suite feeds
 * integer keys: each case pairs an assignment with the member it must reach and the value expected
 * there. The plain tests cover text keys, and assignments that must be refused with a message
 * while the record keeps its defaults.
 */
#include "settings/SettingsOverride.h"

#include <QDir>
#include <gtest/gtest.h>

#include <string>

namespace {

struct AppliedCase {
    const char* name;
    const char* assignment;
    // A pointer to member lets the one test body read whichever field the case is about.
    int64_t Settings::*field;
    int64_t expected;
};

void PrintTo(const AppliedCase& c, std::ostream* os) {
    *os << c.assignment;
}

class SettingsOverrideAppliedTest : public ::testing::TestWithParam<AppliedCase> {};

TEST_P(SettingsOverrideAppliedTest, NumberIsClampedLikeTheFile) {
    const AppliedCase& c = GetParam();
    Settings settings;
    QString error;
    // Stops here on a refusal, as the field then says nothing about clamping.
    ASSERT_TRUE(ApplySettingsOverride(settings, QString::fromUtf8(c.assignment), &error))
        << error.toStdString();
    EXPECT_EQ(settings.*c.field, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsOverrideAppliedTest,
    ::testing::Values(AppliedCase{"InRange", "JpgQuality=3", &Settings::JpgQuality, 3},
                      AppliedCase{"KeyInAnyCase", "paperformat=2", &Settings::PaperFormat, 2},
                      AppliedCase{"BlanksAround", " ImageScaling =  50 ", &Settings::ImageScaling,
                                  50},
                      AppliedCase{"AboveUpper", "JpgQuality=15", &Settings::JpgQuality, 10},
                      AppliedCase{"BelowLower", "HeaderFontSize=-3", &Settings::HeaderFontSize, 8},
                      AppliedCase{"Huge", "ResizeOnlyIfWider=123456789012345678901234",
                                  &Settings::ResizeOnlyIfWider, 9999},
                      AppliedCase{"Unbounded", "X=-70000", &Settings::X, -70000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsOverrideTest, TextsAreTakenAsTheyAre) {
    Settings settings;
    // The first '=' ends the key; the later one belongs to the value, and only the outer blanks
    // go.
    ASSERT_TRUE(ApplySettingsOverride(settings, QStringLiteral("docauthor= Jane = Doe ")));
    EXPECT_EQ(settings.DocAuthor, QStringLiteral("Jane = Doe"));
    ASSERT_TRUE(ApplySettingsOverride(settings, QStringLiteral("DocTitle=")));
    EXPECT_EQ(settings.DocTitle, QString());
    ASSERT_TRUE(ApplySettingsOverride(settings, "LastDirectory=" + QDir::tempPath()));
    EXPECT_EQ(settings.LastDirectory, QDir::tempPath());
}

TEST(SettingsOverrideTest, InvalidAssignmentsAreRejectedAndChangeNothing) {
    const char* const rejected[] = {
        "JpgQuality",      "=3",
        "NoSuchKey=1",     "JpgQuality=",
        "JpgQuality=high", "JpgQuality=7x",
        "JpgQuality=3 4",  "JpgQuality=-",
        "DocTitle=a\nb",   "LastDirectory=/no/such/folder",
    };
    for (const char* assignment : rejected) {
        // A new record for each text, so a change made by one cannot be blamed on the next.
        Settings settings;
        QString error;
        EXPECT_FALSE(ApplySettingsOverride(settings, QString::fromUtf8(assignment), &error))
            << assignment;
        EXPECT_FALSE(error.isEmpty()) << assignment;
        // Taking just the leading digits of "7x" or "3 4" would leave 7 or 3 here instead of the
        // default 8.
        EXPECT_EQ(settings.JpgQuality, 8) << assignment;
        EXPECT_EQ(settings.DocTitle, QString()) << assignment;
        EXPECT_EQ(settings.LastDirectory, QString()) << assignment;
    }
}

} // namespace
