#pragma once

#include "buildjob/BuildLog.h"
#include "filelist/FileItem.h"
#include "settings/Settings.h"

#include <QString>
#include <vector>

class BuildProgress;
class UserMessages;

// The text of the PDF's Creator entry and of the log's first line.
QString CreatorText();

// The question asked once per run when physical memory runs low.
QString LowMemoryQuestionText();

struct BuildContext {
    Settings& settings; // LastDirectory is written back
    const std::vector<FileItem>& items;
    BuildProgress& progress;
    UserMessages& messages;
    // The run's log and counters, readable after the run.
    BuildLogState& log;
    // False: a file at the PDF's path, there when the run starts or appearing
    // while it runs, is left as it is and the run fails (the command line
    // without --force; the window asks before it replaces a file).
    bool replaceExistingPdf = true;
    // While another run writes the same PDF: wait for it, polling Cancel
    // (true), or report it at once (false).
    bool waitForOtherRun = false;
};

// Turns every item into one page of the PDF at pdfPath, in list order. 1 when
// the run ended without an error shown to the user (saved or cancelled), 0
// otherwise.
int BuildPdf(BuildContext& context, const QString& pdfPath);
