/*
 * Takes one build from path check to outcome: a path that cannot be created returns early,
 * otherwise BuildPdf runs on a context made of the settings and rules, and its log's counts fill
 * the BuildOutcome.
 */
#include "buildjob/BuildCommand.h"

#include "buildjob/BuildJob.h"
#include "filelist/DroppedFiles.h"
#include "platform/SystemError.h"
#include "platform/UserMessages.h"

#include <QFileInfo>

QString OutputRefusedText(const QString& pdfPath, const QString& reason) {
    return QStringLiteral("The PDF file cannot be created:\r\n\r\n") + pdfPath +
           QStringLiteral(": ") + reason +
           QStringLiteral("\r\n\r\nPlease choose another folder or file name.");
}

BuildOutcome RunBuildCommand(Settings& settings, const std::vector<FileItem>& items,
                             const QString& pdfPath, BuildProgress& progress,
                             UserMessages& messages, const BuildTargetRules& rules) {
    if (const QString reason = platform::FileCreationProblem(pdfPath); !reason.isEmpty()) {
        messages.ShowMessage(OutputRefusedText(pdfPath, reason), MessageIcon::Warning,
                             MessageButtons::Ok);
        BuildOutcome refused;
        refused.outputRefused = true;
        return refused;
    }
    // Must come before BuildPdf, which passes DocTitle to the writer before creating the document.
    if (settings.DocTitleFromFileName != 0) {
        settings.DocTitle = FileNameWithoutExtension(pdfPath);
    }
    BuildLogState log;
    BuildContext context{settings, items, progress, messages, log};
    context.replaceExistingPdf = rules.replaceExistingPdf;
    context.waitForOtherRun = rules.waitForOtherRun;
    context.prepareThreads = rules.prepareThreads;
    BuildOutcome outcome;
    outcome.result = BuildPdf(context, pdfPath);
    const QFileInfo pdf(pdfPath);
    // A result of 1 does not prove a file: a run cancelled between pages returns 1 without saving,
    // and cleanUp removes a saved PDF with no pages added, so the disk is checked too.
    outcome.pdfWritten = outcome.result != 0 && pdf.isFile() && pdf.size() > 0;
    outcome.pagesAdded = log.pagesAdded;
    outcome.filesMissing = log.filesMissing;
    outcome.filesSkipped = log.filesSkipped;
    // The log ends with this call, so its list is moved out.
    outcome.filesLeftOut = std::move(log.filesLeftOut);
    return outcome;
}
