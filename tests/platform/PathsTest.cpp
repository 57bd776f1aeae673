/*
 * Checks the folders of the program, its configuration and the desktop. The last two follow
 * XDG_CONFIG_HOME, which belongs to the whole process, so each test that sets it also removes it.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PathsTest, ProgramFolderHoldsTheRunningProgram) {
    // Without an application object the folder comes from the kernel.
    const QString folder = platform::ProgramFolder();
    EXPECT_TRUE(QFileInfo(folder + "/platform_tests").isFile()) << folder.toStdString();

    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The folder must be the same whether it is found with or without an application object.
    EXPECT_EQ(platform::ProgramFolder(), folder);
}

TEST(PathsTest, UserConfigFolderIsTheProgramsFolderInTheConfigurationHome) {
    // The slash at the end must not be doubled when the program's own folder is appended.
    setenv("XDG_CONFIG_HOME", "/tmp/duzere-config-home/", 1);
    EXPECT_EQ(platform::UserConfigFolder(), QStringLiteral("/tmp/duzere-config-home/duzere"));
    unsetenv("XDG_CONFIG_HOME");
}

TEST(PathsTest, DesktopFolderHasNoTrailingSeparator) {
    // The desktop comes from the user's folder settings, which may end in "/".
    QTemporaryDir config;
    QFile dirs(config.filePath("user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"" + config.path().toUtf8() + "/Desk/\"\n");
    dirs.close();
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    const QString desktop = platform::DesktopFolder();
    // Removed before the check, while the result is already held in desktop.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(desktop, config.path() + "/Desk");
}

} // namespace
