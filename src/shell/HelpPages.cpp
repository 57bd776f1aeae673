/*
 * Finds the help folder, turns a topic into the local URL of its page and hands that to a browser.
 * A search of two folders relative to the program feeds the URL functions. OpenHelp reports
 * failure through its result alone, while ShowHelpFor also tells the user which path was tried.
 */
#include "shell/HelpPages.h"

#include "platform/UserMessages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kIndexPage = QStringLiteral("index.html");

bool HoldsHelp(const QString& folder) {
    return QFileInfo(QDir(folder).filePath(kIndexPage)).isFile();
}

// An empty topic passes, since it stands for the index page. Refusing separators and the dot names
// keeps the joined path directly inside the help folder.
bool IsPlainFileName(const QString& topic) {
    return !topic.contains(QLatin1Char('/')) && !topic.contains(QLatin1Char('\\')) &&
           topic != QStringLiteral(".") && topic != QStringLiteral("..");
}

} // namespace

QString HelpFolderFor(const QString& programFolder) {
    if (programFolder.isEmpty()) {
        return {};
    }
    const QDir program(programFolder);
    // The first folder that holds index.html wins, so pages beside the program go before the
    // installed ones.
    const QString candidates[] = {
        program.filePath(QStringLiteral("help")),
        program.filePath(QStringLiteral(DUZERE_INSTALLED_HELP_FROM_PROGRAM)),
    };
    for (const QString& candidate : candidates) {
        if (HoldsHelp(candidate)) {
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        }
    }
    return {};
}

QString HelpFolder() {
    return HelpFolderFor(QCoreApplication::applicationDirPath());
}

QUrl HelpPageUrlIn(const QString& folder, const QString& topic) {
    if (folder.isEmpty() || !IsPlainFileName(topic)) {
        return {};
    }
    return QUrl::fromLocalFile(QDir(folder).filePath(topic.isEmpty() ? kIndexPage : topic));
}

QUrl HelpPageUrl(const QString& topic) {
    return HelpPageUrlIn(HelpFolder(), topic);
}

// An empty URL is not a local file, so a failed lookup ends here with false.
bool OpenHelpUrl(const QUrl& page) {
    if (!page.isLocalFile() || !QFileInfo(page.toLocalFile()).isFile()) {
        return false;
    }
    return QDesktopServices::openUrl(page);
}

bool OpenHelp(const QString& topic) {
    return OpenHelpUrl(HelpPageUrl(topic));
}

// Nothing is checked on disk. cleanPath folds the ".." steps, so the user reads a plain path in
// the message.
QString InstalledHelpPagePath(const QString& programFolder, const QString& topic) {
    const QString folder =
        QDir(programFolder).filePath(QStringLiteral(DUZERE_INSTALLED_HELP_FROM_PROGRAM));
    return QDir::cleanPath(QDir(folder).filePath(topic.isEmpty() ? kIndexPage : topic));
}

bool ShowHelp(UserMessages& messages, const QString& topic,
              const std::function<bool(const QUrl&)>& open) {
    return ShowHelpFor(QCoreApplication::applicationDirPath(), messages, topic, open);
}

bool ShowHelpFor(const QString& programFolder, UserMessages& messages, const QString& topic,
                 const std::function<bool(const QUrl&)>& open) {
    const QUrl page = HelpPageUrlIn(HelpFolderFor(programFolder), topic);
    // Without a usable URL there is no path to name, so the message shows where an installation
    // would keep the page.
    const QString path =
        page.isLocalFile() ? page.toLocalFile() : InstalledHelpPagePath(programFolder, topic);
    if (!page.isLocalFile() || !QFileInfo(path).isFile()) {
        messages.ShowMessage(QStringLiteral("The help page cannot be found:\r\n\r\n") + path,
                             MessageIcon::Warning, MessageButtons::Ok);
        return false;
    }
    // An `open` without a target would throw when called, so the desktop's handler stands in for
    // it.
    const bool opened = open ? open(page) : QDesktopServices::openUrl(page);
    if (!opened) {
        messages.ShowMessage(QStringLiteral("The help page cannot be opened:\r\n\r\n") + path +
                                 QStringLiteral("\r\n\r\nNo program to show web pages was "
                                                "found. Open the page in a web browser."),
                             MessageIcon::Warning, MessageButtons::Ok);
    }
    return opened;
}
