#include "platform/Locale.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

// The system locale is read once per process, so every locale is looked at in
// a fresh run of this test program with LC_ALL set; the child prints what the
// services answered and the parent compares.
constexpr char kAnswerTag[] = "LOCALE ANSWERS:";

QString Encode(const std::optional<QString>& answer) {
    return answer ? QString::fromLatin1(answer->toUtf8().toHex()) : QStringLiteral("none");
}

std::optional<QString> Decode(const QString& field) {
    if (field == QLatin1String("none")) {
        return std::nullopt;
    }
    return QString::fromUtf8(QByteArray::fromHex(field.toLatin1()));
}

TEST(LocaleProbe, DISABLED_PrintAnswers) {
    const QStringList answers{
        Encode(platform::LocaleThousandsSeparator()), Encode(platform::LocaleDecimalSeparator()),
        Encode(platform::LocaleShortDateOrder()), Encode(platform::LocaleDateSeparator())};
    std::printf("%s%s\n", kAnswerTag, qPrintable(answers.join(QLatin1Char('|'))));
}

struct LocaleCase {
    const char* locale;
    std::optional<QString> thousands;
    std::optional<QString> decimal;
    std::optional<QString> order;
    std::optional<QString> dateSeparator;
};

class LocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, AnswersWithTheLocalesConventions) {
    const LocaleCase& c = GetParam();
    const QString self = QStringLiteral("/proc/self/exe");
    if (!QFile::exists(self)) {
        GTEST_SKIP() << "needs /proc/self/exe to start itself again";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
    child.setProcessEnvironment(environment);
    child.start(QFile::symLinkTarget(self),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=LocaleProbe.DISABLED_PrintAnswers")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);

    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype tag = output.indexOf(QLatin1String(kAnswerTag));
    ASSERT_GE(tag, 0) << output.toStdString();
    const QString line =
        output.mid(tag + qsizetype(sizeof kAnswerTag) - 1).section(QLatin1Char('\n'), 0, 0);
    const QStringList fields = line.split(QLatin1Char('|'));
    ASSERT_EQ(fields.size(), 4) << line.toStdString();
    EXPECT_EQ(Decode(fields[0]), c.thousands);
    EXPECT_EQ(Decode(fields[1]), c.decimal);
    EXPECT_EQ(Decode(fields[2]), c.order);
    EXPECT_EQ(Decode(fields[3]), c.dateSeparator);
}

// Qt names the system locale after LC_ALL from its own locale data, so these
// need no locales installed on the machine.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTest,
    testing::Values(
        // M/d/yy
        LocaleCase{"en_US.UTF-8", ",", ".", "0", "/"},
        // dd.MM.yy
        LocaleCase{"de_DE.UTF-8", ".", ",", "1", "."},
        // yyyy-MM-dd, grouping with a no-break space
        LocaleCase{"sv_SE.UTF-8", QString(QChar(0x00A0)), ",", "2", "-"},
        // yy. M. d.: a separator of two characters
        LocaleCase{"ko_KR.UTF-8", ",", ".", "2", ". "},
        // d MMM yyyy: a month name still counts as the month
        LocaleCase{"C", ",", ".", "1", " "}),
    [](const testing::TestParamInfo<LocaleCase>& info) {
        return QString::fromLatin1(info.param.locale).section(QLatin1Char('.'), 0, 0).toStdString();
    });

} // namespace
