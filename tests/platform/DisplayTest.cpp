/*
 * Checks that the primary display's size reads as 0 by 0 without a QGuiApplication and is positive
 * both ways once one exists.
 */
#include "platform/Display.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

TEST(DisplayTest, SizeIsKnownOnlyWithAGuiApplication) {
    EXPECT_EQ(platform::PrimaryDisplaySize(), QSize(0, 0));

    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QSize size = platform::PrimaryDisplaySize();
    EXPECT_GT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
}

} // namespace
