#include "buildjob/BuildCommand.h"

#include "buildjob/BuildJob.h"
#include "filelist/DroppedFiles.h"

#include <QFileInfo>

BuildOutcome RunBuildCommand(Settings& settings, const std::vector<FileItem>& items,
                             const QString& pdfPath, BuildProgress& progress,
                             UserMessages& messages) {
    if (settings.DocTitleFromFileName != 0) {
        settings.DocTitle = FileNameWithoutExtension(pdfPath);
    }
    BuildLogState log;
    BuildContext context{settings, items, progress, messages, log};
    BuildOutcome outcome;
    outcome.result = BuildPdf(context, pdfPath);
    const QFileInfo pdf(pdfPath);
    outcome.pdfWritten = outcome.result != 0 && pdf.isFile() && pdf.size() > 0;
    outcome.pagesAdded = log.pagesAdded;
    outcome.filesMissing = log.filesMissing;
    outcome.filesSkipped = log.filesSkipped;
    return outcome;
}
