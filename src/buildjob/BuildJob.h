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
};

// Turns every item into one page of the PDF at pdfPath, in list order. 1 when
// the run ended without an error shown to the user (saved or cancelled), 0
// otherwise.
int BuildPdf(BuildContext& context, const QString& pdfPath);
