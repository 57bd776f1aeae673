#pragma once

#include "buildjob/BuildLog.h"
#include "filelist/FileItem.h"
#include "settings/Settings.h"

#include <QString>
#include <vector>

class BuildProgress;
class UserMessages;

// What a run of the build command left behind, for its caller to act on.
struct BuildOutcome {
    // BuildPdf's result: 0 when the run ended on an error shown to the user.
    int result = 0;
    // A PDF with content stands at the path.
    bool pdfWritten = false;
    int64_t pagesAdded = 0;
    int64_t filesMissing = 0;
    int64_t filesSkipped = 0;
    // The skipped and missing files with their reasons (BuildLogState).
    std::vector<std::pair<QString, QString>> filesLeftOut;
    // The PDF could not be created at its path, so the build did not start;
    // the user was told why. The window then asks for another name.
    bool outputRefused = false;
};

// How the build treats a PDF of the same name. The window asks before it
// replaces a file, so it replaces; duzere-cli keeps a file that appears during
// its run unless forced, and waits for another run writing the same PDF.
struct BuildTargetRules {
    bool replaceExistingPdf = true;
    bool waitForOtherRun = false;
    // Threads that prepare pages; 0 for one per core.
    int prepareThreads = 0;
};

// The message for a PDF path that cannot be created: the path and the
// system's reason, with a hint to choose another one.
QString OutputRefusedText(const QString& pdfPath, const QString& reason);

// The build step of "Build PDF", shared by the main window and duzere-cli once
// each has its PDF path. The path is first tried for creation, so that a
// missing or read-only folder is reported before any page is prepared; then the
// document title follows the file name when the settings ask for it (and is
// kept in them), and every item becomes a page.
BuildOutcome RunBuildCommand(Settings& settings, const std::vector<FileItem>& items,
                             const QString& pdfPath, BuildProgress& progress,
                             UserMessages& messages, const BuildTargetRules& rules = {});
