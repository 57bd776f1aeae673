#include "buildjob/BuildJob.h"

#include "buildjob/BuildProgress.h"
#include "buildjob/PageGeometry.h"
#include "buildjob/PreparationQueue.h"
#include "filelist/NumberFormat.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageSignature.h"
#include "imaging/ImagingStatus.h"
#include "imaging/MemoryBudget.h"
#include "imaging/TiffPages.h"
#include "ocr/TextRecognition.h"
#include "pdfwriter/PdfWriter.h"
#include "platform/MessageCapture.h"
#include "platform/Paths.h"
#include "platform/ProgramTitle.h"
#include "platform/SystemError.h"
#include "platform/UserMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>

QString CreatorText() {
    return ProgramTitle() + QStringLiteral(" (x64)");
}

QString LowMemoryQuestionText() {
    return QStringLiteral("Physical memory is running low.") +
           QStringLiteral("\r\rYou are trying to create a PDF too big to fit in the available "
                          "physical memory") +
           QStringLiteral("        ") +
           QStringLiteral("\rso the OS is swapping data to your hard disk and using the virtual "
                          "memory.") +
           QStringLiteral("\r\rYou can go on and let the OS do its hard work or abort the current "
                          "operation") +
           QStringLiteral("\rto restart it again with more aggressive compression options.") +
           QStringLiteral("\r\r") +
           QStringLiteral("\rDo you want to continue with the current operation ?") +
           QStringLiteral("\r\r");
}

namespace {

constexpr char kProcedure[] = "BuildPdf";

// The languages of text recognition; none named are English.
QString OcrLanguages(const Settings& settings) {
    const QString languages = settings.OcrLanguage.trimmed();
    return languages.isEmpty() ? QStringLiteral("eng") : languages;
}

// The recognised words of a page over its image's rectangle, in millimetres.
void AddPageWords(const PreparedPage& page, const PagePlacement& placement) {
    const ImageRectMillimetres rect =
        PlacementInMillimetres(placement, page.dataWidth, page.dataHeight);
    std::vector<PdfWord> words;
    words.reserve(page.words.size());
    for (const ocr::RecognisedWord& word : page.words) {
        PdfWord drawn;
        drawn.text = word.text;
        drawn.left = rect.left + static_cast<float>(word.box.left()) * rect.drawWidth;
        drawn.top = rect.top + static_cast<float>(word.box.top()) * rect.drawHeight;
        drawn.width = static_cast<float>(word.box.width()) * rect.drawWidth;
        drawn.height = static_cast<float>(word.box.height()) * rect.drawHeight;
        drawn.endsLine = word.endsLine;
        words.push_back(std::move(drawn));
    }
    pdf_AddWordLayer(words);
}

// The page's notes for its log line, the recognition's last.
QString PageNote(const PreparedPage& page) {
    if (page.logNote.isEmpty() || page.textNote.isEmpty()) {
        return page.logNote + page.textNote;
    }
    return page.logNote + QStringLiteral("; ") + page.textNote;
}

QString PdfAppearedText(const QString& pdfPath) {
    return QStringLiteral("The PDF was not saved: a file of its name exists.\r\n\r\n") + pdfPath +
           QStringLiteral("\r\n\r\nThat file was left as it is.");
}

// The canonical path of an existing file, else its absolute path.
QString ComparablePath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The input that writing pdfPath or its log would overwrite, or an empty text.
// Most inputs are told apart by their files' identities, which cost one look
// each, instead of resolving every path of a batch of thousands; the paths
// decide where the identities agree or cannot be had.
QString InputOverwrittenBy(const QString& pdfPath, const QString& logPath,
                           const std::vector<FileItem>& items) {
    const QString pdf = ComparablePath(pdfPath);
    const QString log = ComparablePath(logPath);
    const std::optional<platform::FileIdentity> pdfFile = platform::FileIdentityOf(pdf);
    const std::optional<platform::FileIdentity> logFile = platform::FileIdentityOf(log);
    for (const FileItem& item : items) {
        // A file of its own, the PDF and the log being other files or none.
        const std::optional<platform::FileIdentity> file = platform::FileIdentityOf(item.path);
        if (file && file != pdfFile && file != logFile) {
            continue;
        }
        const QString input = ComparablePath(item.path);
        if (input == pdf || input == log) {
            return item.path;
        }
    }
    return {};
}

// The page's image: through the plain call, unless the data needs what only
// the extended one takes (a colour other than RGB, RGB components, an
// orientation, a soft mask, a colour profile); a JPEG that goes in unchanged is copied from the
// file it holds open. The pixel size is the data's own, the rectangle the
// upright one. The writer takes an image of a name it holds for that image
// again: each page of a file has a name of its own.
void AddPageImage(const std::string& name, PreparedPage& page, const PagePlacement& placement) {
    const ImageRectMillimetres rect =
        PlacementInMillimetres(placement, page.dataWidth, page.dataHeight);

    const auto length = static_cast<int64_t>(page.data.size());
    PdfImageExtras extras;
    extras.orientation = page.orientation;
    extras.invertedInks = page.invertedInks;
    extras.rgbComponents = page.rgbComponents;
    if (!page.softMask.empty()) {
        extras.softMask = page.softMask.data();
        extras.softMaskLength = static_cast<int64_t>(page.softMask.size());
    }
    if (!page.colourProfile.empty()) {
        extras.colourProfile = page.colourProfile.data();
        extras.colourProfileLength = static_cast<int64_t>(page.colourProfile.size());
    }
#ifdef DUZERE_PDF_POSIX_FILES
    if (page.heldFile) {
        pdf_ImageFromHeldFileEx(name, page.kind, page.colour, std::move(page.heldFile),
                                rect.imageWidth, rect.imageHeight, rect.left, rect.top,
                                rect.drawWidth, rect.drawHeight, extras);
        return;
    }
#endif
    if (!page.needsExtras()) {
        pdf_ImageFromMem(name, page.kind, 1, page.data.data(), length, rect.imageWidth,
                         rect.imageHeight, rect.left, rect.top, rect.drawWidth, rect.drawHeight);
    } else {
        pdf_ImageFromMemEx(name, page.kind, page.colour, page.data.data(), length, rect.imageWidth,
                           rect.imageHeight, rect.left, rect.top, rect.drawWidth, rect.drawHeight,
                           extras);
    }
}

// One page of the PDF: an item of the list, or a page of an item that is a
// multi-page TIFF.
struct PageSource {
    size_t item = 0;
    int page = 0;      // 0 for the first
    int pageCount = 1; // of the item's file
    // How the walk over the file's pages ended (on the first page alone).
    imaging::TiffPages walk{1, imaging::TiffPagesEnd::Whole};

    bool isFirst() const { return page == 0; }
    // The file's path, followed by the page's place for a file of several.
    QString label(const QString& text) const {
        return pageCount > 1 ? text + QStringLiteral(", page %1 of %2").arg(page + 1).arg(pageCount)
                             : text;
    }
    // The page's share of the bytes of its file, so that the pages of a file
    // add up to its size.
    int64_t shareOf(int64_t size) const {
        if (pageCount <= 1 || size <= 0) {
            return size;
        }
        return size * (page + 1) / pageCount - size * page / pageCount;
    }
};

// The pages of a TIFF as counted when it was added, while it is in that
// state; else counted now. One page for any other file.
imaging::TiffPages PagesOfFile(const FileItem& item) {
    using namespace imaging;
    const CheckedImageFile& checked = item.checked;
    if (checked.identity.known() && checked.header.format != ImageFormat::Tiff) {
        return {1, TiffPagesEnd::Whole};
    }
    if (checked.holdsFor(FileIdentityAt(item.path))) {
        return {checked.header.pageCount, checked.header.pagesEnd};
    }
    QFile file;
    if (OpenImageFile(item.path, file) != FileOpenProblem::None) {
        return {1, TiffPagesEnd::Whole};
    }
    const QByteArray signature = file.peek(IMAGE_SIGNATURE_LENGTH);
    if (SniffImageFormat(signature.constData(), static_cast<std::size_t>(signature.size())) !=
        ImageFormat::Tiff) {
        return {1, TiffPagesEnd::Whole};
    }
    TiffPages pages = CountTiffPages(file);
    pages.count = std::max(pages.count, 1);
    return pages;
}

// Every page the items become, in list order: one per item, or with
// allTiffPages one per page of a multi-page TIFF.
std::vector<PageSource> PageSourcesOf(const std::vector<FileItem>& items, bool allTiffPages) {
    std::vector<PageSource> sources;
    sources.reserve(items.size());
    for (size_t index = 0; index < items.size(); ++index) {
        PageSource source;
        source.item = index;
        if (allTiffPages) {
            source.walk = PagesOfFile(items[index]);
            source.pageCount = source.walk.count;
        }
        for (int page = 0; page < source.pageCount; ++page) {
            source.page = page;
            sources.push_back(source);
        }
    }
    return sources;
}

// The options of one item's page: the build's, with the item's own turn.
PageImageOptions OptionsOf(const PageImageOptions& options, const FileItem& item) {
    PageImageOptions own = options;
    own.turn = item.turn;
    own.mirror = item.mirrored;
    return own;
}

enum class TurnState { AsPrepared, Gone, Changed };

// Whether the file of a prepared page is still there, as a file, at its turn,
// and still the file it was made of, unchanged.
TurnState FileAtItsTurn(const QString& path, const PreparedPage& page) {
    if (page.outcome == PreparedOutcome::Missing) {
        return TurnState::AsPrepared;
    }
    // Whatever the preparation made of it, a file that has gone by its turn
    // is missing, as it would be had it gone a moment earlier.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        return TurnState::Gone;
    }
#ifdef DUZERE_PDF_POSIX_FILES
    // The same file in the same state as when it was read: a page held open
    // holds the file the path names still, unchanged.
    PdfFileState now;
    if (page.outcome == PreparedOutcome::Ready &&
        (!ipf_FileStateAt(QFile::encodeName(path).toStdString(), now) || now != page.sourceState)) {
        return TurnState::Changed;
    }
#endif
    return TurnState::AsPrepared;
}

class BuildRun {
  public:
    BuildRun(BuildContext& context, const QString& pdfPath)
        : m_context(context), m_settings(context.settings), m_pdfPath(pdfPath) {}

    int run();

  private:
    enum class Exit { Finished, Error, Fatal };

    Exit buildPages();
    Exit addPage(const FileItem& item, const PageSource& source, PreparedPage& page);
    Exit imagingErrorExit(int status);
    Exit libraryErrorExit();
    // The PDF's path and the system's reason for a file error of the writer,
    // after a blank line.
    QString fileAndReason() const;
    void fatal(const QString& message, int site);
    void warn(const QString& text);
    void closeWindow(bool afterNormalEnd);
    void cleanUp(int result);
    PageImageOptions imageOptions() const;

    BuildContext& m_context;
    Settings& m_settings;
    const QString m_pdfPath;
    QString m_logPath;
    bool m_windowOpen = false;
    bool m_cancelRequested = false;
    bool m_memoryWarned = false;
    bool m_saved = false;
    bool m_pdfAppeared = false; // a file took the PDF's name that this run may not replace
    QString m_lastWarning;      // what stopped a build that ends in an error
    int64_t m_freeMemory = 0;
    int64_t m_memoryThreshold = 0;
    std::vector<PageSource> m_sources;
    // The last item whose bookmark went in: one per file, at its first page
    // that goes in.
    std::optional<size_t> m_bookmarkedItem;
};

PageImageOptions BuildRun::imageOptions() const {
    PageImageOptions options;
    options.jpegPassThrough = m_settings.JpgNoRecompression != 0;
    options.jpegPassThroughByFile = true;
    options.imageScaling = m_settings.ImageScaling;
    options.resizeOnlyIfWider = m_settings.ResizeOnlyIfWider;
    options.jpegCompression = m_settings.JpgCompression != 0;
    options.jpegQuality = JpegQualityForSetting(m_settings.JpgQuality);
    options.applyOrientation = m_settings.ApplyOrientation != 0;
    options.transparencyMode = static_cast<int>(m_settings.TransparencyMode);
    options.colourProfiles = m_settings.ColourProfiles != 0;
    options.keepSmallerJpeg = m_settings.KeepSmallerJpeg != 0;
    if (m_settings.Ocr != 0) {
        options.recogniseText = true;
        options.ocrLanguages = OcrLanguages(m_settings);
        options.ocrTurnUpright = m_settings.OcrAutoRotate != 0;
        if (!PaperFormatText(m_settings.PaperFormat).empty()) {
            const PageSize paper = ParsePageSize(PaperFormatText(m_settings.PaperFormat));
            const bool landscape = PageOrientation(m_settings) == PDF_ORIENTATION_LANDSCAPE;
            options.paperWidth = landscape ? paper.height : paper.width;
            options.paperHeight = landscape ? paper.width : paper.height;
        }
        options.enlargeToFit = m_settings.EnlargeToFit != 0;
        BuildProgress* progress = &m_context.progress;
        options.cancelled = [progress] { return progress->CancelAsked(); };
    }
    return options;
}

void BuildRun::fatal(const QString& message, int site) {
    closeWindow(false);
    FatalErrorIfZero(m_context.messages, 0, kProcedure, message, site);
}

void BuildRun::warn(const QString& text) {
    m_lastWarning = text;
    m_context.messages.ShowMessage(text, MessageIcon::Warning, MessageButtons::Ok);
}

void BuildRun::closeWindow(bool afterNormalEnd) {
    if (m_windowOpen) {
        m_context.progress.CloseProgressWindow(afterNormalEnd);
        m_windowOpen = false;
    }
}

BuildRun::Exit BuildRun::imagingErrorExit(int status) {
    closeWindow(false);
    if (status == imaging::IMAGING_OUT_OF_MEMORY) {
        warn(QStringLiteral("Out of memory inside a GDI+ function."));
        return Exit::Error;
    }
    fatal(QStringLiteral("GDI+ unexpected error (code: ") + QString::number(status) +
              QStringLiteral(" )"),
          3084);
    return Exit::Fatal;
}

QString BuildRun::fileAndReason() const {
    const QString reason = platform::SystemErrorText(pdf_LastSystemError());
    return QStringLiteral("\r\n\r\n") + m_pdfPath +
           (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

BuildRun::Exit BuildRun::libraryErrorExit() {
    closeWindow(false);
    const QString message = QString::fromStdString(pdf_GetErrorMessage());
    switch (pdf_GetErrorCode()) {
    case PDF_ERROR_OUT_OF_MEMORY:
        warn(QStringLiteral("Out of memory inside a PDF function."));
        return Exit::Error;
    case PDF_ERROR_PNG:
        fatal(QStringLiteral("Internal error. I have just built an unsupported PNG format (!)"),
              3097);
        return Exit::Fatal;
    case PDF_ERROR_FILE_CREATION:
        if (pdf_GetErrorSite() == PDF_SITE_SAVE_FILE_EXISTS) {
            m_pdfAppeared = true;
            warn(PdfAppearedText(m_pdfPath));
            return Exit::Error;
        }
        warn(message + QStringLiteral("\r\nDo you have the PDF already open in the reader ?") +
             fileAndReason());
        return Exit::Error;
    case PDF_ERROR_FILE_IO:
        if (pdf_GetErrorSite() == PDF_SITE_SAVE_IMAGE_CHANGED) {
            // The photo copied at the save is no longer the one that was checked.
            warn(message + QStringLiteral("\r\n\r\n") + QString::fromStdString(pdf_GetErrorFile()) +
                 QStringLiteral(": the file changed while the PDF was being made"));
            return Exit::Error;
        }
        warn(message + fileAndReason());
        return Exit::Error;
    default:
        warn(message);
        return Exit::Error;
    }
}

BuildRun::Exit BuildRun::addPage(const FileItem& item, const PageSource& source,
                                 PreparedPage& page) {
    const std::optional<PagePlacement> placement = PlaceImage(m_settings, page.width, page.height);
    if (!placement) {
        fatal(QString::fromLatin1(kPlacementErrorMessage), kPlacementErrorSite);
        return Exit::Fatal;
    }
    AddPlacedPage(*placement);
    if (pdf_GetErrorCode() != 0) {
        return libraryErrorExit();
    }
    // The held file goes to the writer with the image.
    const bool dataInFile = page.dataInFile();
    // The writer stores a file named twice once; a row turned its own way is
    // another picture of it.
    std::string imageName = source.label(item.path).toStdString();
    if (const int edit = EditOrientationOf(item); edit != 1) {
        imageName += '\0' + std::to_string(edit);
    }
    AddPageImage(imageName, page, *placement);
    if (pdf_GetErrorCode() != 0) {
        return libraryErrorExit();
    }
    if (!page.words.empty()) {
        AddPageWords(page, *placement);
        if (pdf_GetErrorCode() != 0) {
            return libraryErrorExit();
        }
    }
    DrawHeaderLine(m_settings, *placement, source.label(item.name), source.label(item.path));
    if (pdf_GetErrorCode() != 0) {
        return libraryErrorExit();
    }
    if (m_settings.Bookmarks != 0 && m_bookmarkedItem != source.item) {
        m_bookmarkedItem = source.item;
        pdf_AddBookmark(item.name.toStdString());
        if (pdf_GetErrorCode() != 0) {
            return libraryErrorExit();
        }
    }
    // A JPEG copied from its file is the file; a soft mask is stored data of
    // the page too.
    const int64_t encodedSize = dataInFile
                                    ? page.sourceSize
                                    : static_cast<int64_t>(page.data.size() + page.softMask.size());
    LogPageAdded(m_context.log, source.label(item.path), source.shareOf(page.sourceSize),
                 encodedSize, PageNote(page));
    return Exit::Finished;
}

BuildRun::Exit BuildRun::buildPages() {
    BuildProgress& progress = m_context.progress;
    const std::vector<FileItem>& items = m_context.items;
    const std::vector<PageSource>& sources = m_sources;
    const int itemCount = static_cast<int>(sources.size());
    const PageImageOptions options = imageOptions();

    m_freeMemory = progress.GetFreeMemory();
    m_memoryThreshold = m_freeMemory / 20;

    // The pages are prepared on worker threads ahead of this loop, which adds
    // them in list order: the PDF is the same whatever order they finish in.
    // The pages being prepared share half the memory available to images.
    // A window's thread prepares no page itself, and keeps the window
    // painted while it waits for one.
    const int threads = PreparationQueue::ThreadCount(m_context.prepareThreads);
    const bool responsive = progress.StaysResponsive();
    const concurrency::WaitHook wait =
        responsive ? concurrency::WaitHook([&progress] { progress.KeepResponsive(); })
                   : concurrency::WaitHook();
    // The queue's items are the pages, of one file or of several pages of one.
    PreparationQueue queue(
        sources.size(),
        [&items, &sources, options](size_t index) {
            const FileItem& item = items[sources[index].item];
            return PreparePageImage(item.path, item.checked, OptionsOf(options, item),
                                    sources[index].page);
        },
        [&items, &sources, options](size_t index) {
            const FileItem& item = items[sources[index].item];
            return PlanPageOfFile(item.path, item.checked, OptionsOf(options, item),
                                  sources[index].page)
                .cost;
        },
        threads, PreparationQueue::Lookahead(threads), imaging::MemoryAvailableForImages() / 2,
        responsive);

    int itemCounter = 0;
    // A file found missing is named once, not once per page.
    std::optional<size_t> missingItem;
    for (const PageSource& source : sources) {
        const FileItem& item = items[source.item];
        // A failed memory reading keeps the previous one.
        if (const int64_t free = progress.GetFreeMemory(); free > 0) {
            m_freeMemory = free;
        }
        const auto index = static_cast<size_t>(itemCounter);
        ++itemCounter;
        progress.UpdateProgress((options.recogniseText
                                     ? QStringLiteral("Building PDF, recognising text ...  ( Free "
                                                      "memory = ")
                                     : QStringLiteral("Building PDF ...  ( Free memory = ")) +
                                    FormatSize(m_freeMemory, 2) + QStringLiteral(" )"),
                                itemCounter, itemCount, item.name);

        const QString path = item.path;
        const QString label = source.label(path);
        PreparationQueue::Result prepared = queue.take(index, wait);
        PreparedPage& page = prepared.page;
        if (source.isFirst()) {
            if (const QString note = imaging::TiffPagesNote(source.walk); !note.isEmpty()) {
                LogLibraryMessage(m_context.log, path, note);
            }
        }
        // What the image libraries said while this file was read belongs to its page.
        for (const QString& message : prepared.libraryMessages) {
            LogLibraryMessage(m_context.log, label, message);
        }
        // The page was prepared ahead of its turn; the file may have gone or
        // changed since. Gone, it is missing now; changed, it is taken as it
        // is now.
        switch (FileAtItsTurn(path, page)) {
        case TurnState::AsPrepared:
            break;
        case TurnState::Gone:
            page = PreparedPage();
            page.outcome = PreparedOutcome::Missing;
            break;
        case TurnState::Changed: {
            PreparationQueue::Result again = queue.prepareAside(
                [&path, &source, own = OptionsOf(options, item)] {
                    return PreparePageImage(path, own, source.page);
                },
                wait);
            for (const QString& message : again.libraryMessages) {
                LogLibraryMessage(m_context.log, label, message);
            }
            page = std::move(again.page);
            break;
        }
        }
        switch (page.outcome) {
        case PreparedOutcome::Missing:
            if (missingItem != source.item) {
                missingItem = source.item;
                LogFileMissing(m_context.log, path);
            }
            continue;
        case PreparedOutcome::SkippedUnsupported:
            LogFileSkipped(m_context.log, kSkippedUnsupportedType, label);
            continue;
        case PreparedOutcome::SkippedJpegNotStored:
            LogFileSkipped(m_context.log, kSkippedJpegNotStored, label);
            continue;
        case PreparedOutcome::SkippedTooLarge:
            LogFileSkipped(m_context.log, kSkippedTooLarge, label);
            continue;
        case PreparedOutcome::SkippedUndecodableJpeg:
            LogFileSkipped(m_context.log, kSkippedUndecodableJpeg, label);
            continue;
        case PreparedOutcome::SkippedNoHeicDecoder:
            LogFileSkipped(m_context.log, kSkippedNoHeicDecoder, path);
            continue;
        case PreparedOutcome::SkippedNoAvifDecoder:
            LogFileSkipped(m_context.log, kSkippedNoAvifDecoder, path);
            continue;
        case PreparedOutcome::ImagingError:
            return imagingErrorExit(page.imagingStatus);
        case PreparedOutcome::Ready:
            break;
        }

        if (!page.colourProfileProblem.isEmpty()) {
            LogLibraryMessage(m_context.log, path, page.colourProfileProblem);
        }
        if (const Exit exit = addPage(item, source, page); exit != Exit::Finished) {
            return exit;
        }
        page.data = {};
        progress.SetProgressBar(itemCounter);

        if (progress.PollCancel()) {
            m_cancelRequested = true;
        }
        if (m_settings.MemoryLoad != 0 && !m_memoryWarned && m_freeMemory < m_memoryThreshold) {
            m_memoryWarned = true;
            if (!progress.AskContinueLowMemory(LowMemoryQuestionText())) {
                m_cancelRequested = true;
            }
        }
        if (m_cancelRequested) {
            break;
        }
    }
    // After a stop the pages in hand are finished and dropped, the window
    // painting meanwhile.
    queue.finish(wait);

    progress.RemoveProgressBar();
    if (!m_cancelRequested) {
        progress.ShowSaving(QStringLiteral("Saving PDF to disk, please wait ..."));
        pdf_Save(m_pdfPath.toStdString());
        if (pdf_GetErrorCode() != 0) {
            return libraryErrorExit();
        }
        m_saved = true;
    }
    closeWindow(true);
    if (m_settings.RememberLastDirectory != 0) {
        m_settings.LastDirectory = QFileInfo(m_pdfPath).absolutePath() + QDir::separator();
    }
    return Exit::Finished;
}

void BuildRun::cleanUp(int result) {
    BuildLogState& log = m_context.log;
    pdf_Reset();
    CloseBuildLog(log);
    m_context.progress.TrimWorkingSet();
    if (log.pagesAdded == 0 && m_saved) {
        QFile::remove(m_pdfPath);
    }
    const int64_t problems = log.filesSkipped + log.filesMissing;
    if (result == 1 && problems > 0) {
        warn(QStringLiteral("There were some errors processing the files ...\r\n\r\n") +
             QStringLiteral("Files skipped : ") + QString::number(log.filesSkipped) +
             QStringLiteral("\r\n\r\n") + QStringLiteral("Files missing : ") +
             QString::number(log.filesMissing) + QStringLiteral("\r\n\r\n") +
             QStringLiteral("Please see the log  \"") + m_logPath + QStringLiteral("\"\r\n\r\n") +
             QStringLiteral("for more info.\r\n"));
    }
    // The file at the PDF's path is not this run's: neither is a log beside it.
    if (m_pdfAppeared || (problems == 0 && m_settings.DeleteLogIfSuccessful != 0)) {
        DeleteBuildLog(log);
    }
}

int BuildRun::run() {
    const QString creator = CreatorText();
    m_logPath = MakeLogFileName(m_pdfPath);

    // Writing over an image of the list would destroy it before it is read.
    if (const QString input = InputOverwrittenBy(m_pdfPath, m_logPath, m_context.items);
        !input.isEmpty()) {
        warn(QStringLiteral("The PDF or its log would overwrite an image of the list:\r\n\r\n") +
             input + QStringLiteral("\r\n\r\nPlease choose another file name for the PDF."));
        return 0;
    }

    // A language that is not there is told before any page is made.
    if (m_settings.Ocr != 0) {
        const QString missing = ocr::MissingLanguage(OcrLanguages(m_settings));
        if (!missing.isEmpty() || ocr::LanguageDataFolder().isEmpty()) {
            warn(ocr::MissingLanguageText(missing.isEmpty() ? OcrLanguages(m_settings) : missing));
            return 0;
        }
    }

    // Another run writing this PDF goes first; then the file may be there.
    std::function<bool()> keepWaiting;
    if (m_context.waitForOtherRun) {
        keepWaiting = [this] { return !m_context.progress.PollCancel(); };
    }
    BuildLogLock lock;
    const BuildLogLock::Outcome locking = lock.acquire(m_logPath, keepWaiting);
    if (locking == BuildLogLock::Outcome::Busy) {
        if (m_context.waitForOtherRun) {
            return 1; // cancelled while waiting: nothing was written
        }
        warn(QStringLiteral("Another run is writing this PDF:\r\n\r\n") + m_pdfPath +
             QStringLiteral("\r\n\r\nPlease wait until it is done, or choose another name."));
        return 0;
    }
    if (!m_context.replaceExistingPdf && QFileInfo::exists(m_pdfPath)) {
        lock.removeIfMadeHere();
        warn(PdfAppearedText(m_pdfPath));
        return 0;
    }

    pdf_Reset();
    // Page data waits for the save in a file beside the PDF, not in memory.
    pdf_SetSpoolFolder(QFileInfo(m_pdfPath).absolutePath().toStdString());
    pdf_SetReplaceExisting(m_context.replaceExistingPdf ? 1 : 0);
    pdf_SetAuthor(m_settings.DocAuthor.toStdString());
    pdf_SetTitle(m_settings.DocTitle.toStdString());
    pdf_SetCreator(creator.toStdString());
    OpenBuildLog(m_context.log, m_settings, creator, m_pdfPath, m_logPath);

    Exit exit = Exit::Finished;
    pdf_Create(PageOrientation(m_settings), PaperFormatText(m_settings.PaperFormat), 2);
    if (pdf_GetErrorCode() != 0) {
        exit = libraryErrorExit();
    } else {
        pdf_SetDisplayMode(static_cast<int>(m_settings.PdfStartup), 1);
        if (m_settings.DisplayHeader != 0) {
            pdf_SetFont("Helvetica", m_settings.HeaderFontSize);
        }
        m_sources = PageSourcesOf(m_context.items, m_settings.AllTiffPages != 0);
        if (!m_context.progress.OpenProgressWindow(static_cast<int>(m_sources.size()))) {
            fatal(QStringLiteral("Open window failed for #WIN_BUILD_PDF."), 2704);
            exit = Exit::Fatal;
        } else {
            m_windowOpen = true;
            exit = buildPages();
        }
    }
    if (exit == Exit::Fatal) {
        // Only a test double returns from a fatal report; leave nothing behind.
        pdf_Reset();
        return 0;
    }
    const int result = exit == Exit::Finished ? 1 : 0;
    if (m_cancelRequested) {
        m_context.log.stoppedShort = QStringLiteral("CANCELLED");
    } else if (exit != Exit::Finished) {
        // The warning's lines on one.
        m_context.log.stoppedShort = QStringLiteral("FAILED: ") + m_lastWarning.simplified();
    }
    cleanUp(result);
    return result;
}

} // namespace

int BuildPdf(BuildContext& context, const QString& pdfPath) {
    BuildRun run(context, pdfPath);
    return run.run();
}
