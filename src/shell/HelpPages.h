#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class UserMessages;

// The help pages are HTML files installed beside the program and shown in the
// desktop's web browser: index.html is the default topic, Tab1.html to
// Tab4.html describe the four tabs of the options window.

// The folder holding index.html: <program folder>/help (the build tree), then
// <program folder>/../share/duzere/help (the installed layout); empty when
// neither has the pages.
QString HelpFolder();
QString HelpFolderFor(const QString& programFolder);

// The page of `topic` ("Tab1.html"; empty for index.html) in HelpFolder(), or
// in `folder`. An empty URL when there is no help folder or when the topic is
// not a plain file name, so that no page outside the folder can be named.
QUrl HelpPageUrl(const QString& topic);
QUrl HelpPageUrlIn(const QString& folder, const QString& topic);

// Opens the page of `topic` in the browser. A missing page is not reported to
// the user (the caller stays as it was); the result is then false.
bool OpenHelp(const QString& topic = {});
// Opens `page` when it names an existing local file.
bool OpenHelpUrl(const QUrl& page);

// The path of the page of `topic` where an installed program keeps it, for
// messages when no help folder was found.
QString InstalledHelpPagePath(const QString& programFolder, const QString& topic);

// Opens the page of `topic` with `open` (the desktop's browser when empty)
// and, when that is impossible, tells the user so, naming the page's path: a
// page that is not there, or a desktop that has nothing to show it. True when
// the page was handed on.
bool ShowHelp(UserMessages& messages, const QString& topic = {},
              const std::function<bool(const QUrl&)>& open = {});
// The same for a program in programFolder.
bool ShowHelpFor(const QString& programFolder, UserMessages& messages, const QString& topic,
                 const std::function<bool(const QUrl&)>& open);
