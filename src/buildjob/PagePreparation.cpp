#include "buildjob/PagePreparation.h"

#include "imaging/ColourProfile.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegStructure.h"
#include "imaging/MemoryBudget.h"
#include "imaging/PngPassThrough.h"
#include "imaging/Transparency.h"
#include "imaging/UprightImage.h"
#include "pdfwriter/PdfWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <functional>

#ifdef DUZERE_PDF_POSIX_FILES
#include <fcntl.h>
#endif

int JpegQualityForSetting(int64_t jpgQuality) {
    static constexpr std::array<int, 10> qualities = {30, 40, 50, 60, 70, 80, 85, 90, 95, 100};
    const int64_t step = std::clamp<int64_t>(jpgQuality, 1, 10);
    return qualities[static_cast<size_t>(step - 1)];
}

QString TurnNote(int turn, bool mirror) {
    const int degrees = ((turn / 90) % 4 + 4) % 4 * 90;
    QString note = mirror ? QStringLiteral("mirrored") : QString();
    if (degrees != 0) {
        note += (note.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("turned ") +
                QString::number(degrees) + QStringLiteral("°");
    }
    return note;
}

namespace {

PreparedPage Outcome(PreparedPage page, PreparedOutcome outcome, int status = 0) {
    page.outcome = outcome;
    page.imagingStatus = status;
    page.data.clear();
    page.softMask.clear();
    page.words.clear();
    page.textNote.clear();
    return page;
}

// A page whose data has the page's size in pixels.
void MarkReady(PreparedPage& page, int width, int height) {
    page.outcome = PreparedOutcome::Ready;
    page.width = static_cast<float>(width);
    page.height = static_cast<float>(height);
    page.dataWidth = page.width;
    page.dataHeight = page.height;
}

// About the bytes that making the page takes at its peak: the decoded image,
// its 24-bit copy (a 32-bit image is converted in its own memory), the reduced
// copy and the encoded data.
int64_t PreparationBytes(const imaging::ImageBitmap& bitmap, int64_t pageWidth, int64_t pageHeight,
                         bool png) {
    const int64_t decoded = imaging::DecodedImageBytes(bitmap);
    const int64_t pixels = int64_t(bitmap.width()) * bitmap.height();
    const int64_t rgb = decoded == pixels * 4 ? 0 : pixels * 3;
    const int64_t pagePixels = pageWidth * pageHeight;
    const int64_t scaled = pagePixels == pixels ? 0 : pagePixels * 3;
    const int64_t encoded = png ? pagePixels * 3 : pagePixels;
    return decoded + rgb + scaled + encoded;
}

// The colour of PNG data passed through as the writer declares it: 1 RGB,
// 2 palette, 3 grey.
int PngColour(imaging::PngPassThroughColour colour) {
    switch (colour) {
    case imaging::PngPassThroughColour::Palette:
        return 2;
    case imaging::PngPassThroughColour::Grey:
        return 3;
    default:
        return 1;
    }
}

// Lossless pages of an opaque 8-bit PNG that is neither scaled nor turned take
// the file's compressed pixels as they are: decoding and compressing them
// again would only cost time and, mostly, bytes. False when the file must be
// decoded after all.
bool TakePngAsStored(const std::string& path, PreparedPage& page) {
    std::vector<uint8_t> data;
    if (!imaging::LoadFileToMemory(path, data)) {
        return false;
    }
    const imaging::PngPassThroughColour colour = imaging::PngPassThroughColourOf(data);
    if (colour == imaging::PngPassThroughColour::None) {
        return false;
    }
    page.kind = 2;
    page.colour = PngColour(colour);
    page.data = std::move(data);
    return true;
}

// The page's facts from the header of the JPEG that is its data.
bool TakeJpegHeader(const imaging::ImageHeader& header, const PageImageOptions& options,
                    PreparedPage& page) {
    using namespace imaging;
    if (!IsStorableJpeg(header.format, header.jpegStorable, header.pixelFormat)) {
        return false;
    }
    switch (header.pixelFormat) {
    case PixelFormat::Grey8:
        page.colour = PDF_COLOUR_GREY;
        break;
    case PixelFormat::Cmyk32:
        page.colour = PDF_COLOUR_CMYK;
        break;
    default:
        page.colour = PDF_COLOUR_RGB;
        break;
    }
    page.invertedInks = header.jpegInvertedInks;
    page.rgbComponents = header.jpegRgbComponents;
    page.orientation = AppliedOrientation(header.orientation, options);
    page.dataWidth = static_cast<float>(header.width);
    page.dataHeight = static_cast<float>(header.height);
    const bool sideways = IsSideways(page.orientation);
    page.width = sideways ? page.dataHeight : page.dataWidth;
    page.height = sideways ? page.dataWidth : page.dataHeight;
    page.kind = PDF_IMAGE_JPEG;
    return true;
}

#ifdef DUZERE_PDF_POSIX_FILES
imaging::FileIdentity IdentityOf(const PdfFileState& state) {
    imaging::FileIdentity identity;
    identity.device = state.device;
    identity.inode = state.inode;
    identity.size = state.size;
    identity.modifiedSeconds = state.modifiedSeconds;
    identity.modifiedNanoseconds = state.modifiedNanoseconds;
    return identity;
}
#endif

// What a walk found, for a verdict that is not known yet or was a failed
// read: walked now.
imaging::StructureVerdict Walked(imaging::StructureVerdict known,
                                 const std::function<imaging::JpegFileCheck()>& walk) {
    using imaging::StructureVerdict;
    return known == StructureVerdict::Whole || known == StructureVerdict::Incomplete
               ? known
               : imaging::VerdictOf(walk());
}

// A JPEG that goes in as it is stored. Its pixels are never decoded, but a
// file that ends early or whose segments run past its end would make a page
// that no reader shows, so its structure is walked first. The header, the walk
// and the bytes that go into the PDF all come from one open of the file: a
// file replaced or rewritten meanwhile is never taken for the one checked.
// With checked, what was found when the file was added stands for the header
// and the walk while this open is of the file in that state; changed tells
// that it is not.
PreparedOutcome TakeJpegAsStored(const QString& path, const PageImageOptions& options,
                                 const imaging::CheckedImageFile* checked, PreparedPage& page,
                                 bool& changed) {
    using namespace imaging;
    changed = false;
    QFile file;
    switch (OpenImageFile(path, file)) {
    case FileOpenProblem::None:
        break;
    case FileOpenProblem::Missing:
        return PreparedOutcome::Missing;
    case FileOpenProblem::NoDescriptors:
        page.imagingStatus = IMAGING_OUT_OF_MEMORY;
        return PreparedOutcome::ImagingError;
    default:
        return PreparedOutcome::SkippedJpegNotStored;
    }
#ifdef DUZERE_PDF_POSIX_FILES
    // What is read from this open from here on is the file in this state.
    PdfFileState& state = page.sourceState;
    if (!ipf_FileStateOf(file.handle(), state)) {
        return PreparedOutcome::SkippedJpegNotStored;
    }
    if (checked && !checked->holdsFor(IdentityOf(state))) {
        changed = true;
        return PreparedOutcome::Missing;
    }
#endif
    ImageHeader header;
    if (checked) {
        header = checked->header;
    } else if (ReadImageHeader(file, header) != IMAGING_OK) {
        return PreparedOutcome::SkippedUnsupported;
    }
    if (!TakeJpegHeader(header, options, page)) {
        return PreparedOutcome::SkippedUnsupported;
    }
    const StructureVerdict known = checked ? checked->structure : StructureVerdict::Unchecked;
#ifdef DUZERE_PDF_POSIX_FILES
    // Walked in pieces and held open for the writer, which copies the file
    // itself at the save.
    if (options.jpegPassThroughByFile && PdfHeldFile::MayHoldAnother()) {
        switch (Walked(known, [&file] { return CheckJpegFile(file); })) {
        case StructureVerdict::Whole:
            break;
        case StructureVerdict::Incomplete:
            return PreparedOutcome::SkippedUnsupported;
        default:
            return PreparedOutcome::SkippedJpegNotStored;
        }
        const int descriptor = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
        if (descriptor >= 0) {
            page.heldFile = PdfHeldFile::Take(descriptor, path.toStdString(), &state);
        }
        if (page.heldFile) {
            page.outcome = PreparedOutcome::Ready;
            return page.outcome;
        }
    }
#endif
    // Otherwise the bytes are read now, from the same open, and walked as
    // they are: they are what goes in.
    const qint64 size = file.size();
    try {
        page.data.resize(static_cast<size_t>(std::max<qint64>(size, 0)));
    } catch (const std::exception&) {
        return PreparedOutcome::SkippedJpegNotStored;
    }
    if (size <= 0 || !file.seek(0) ||
        file.read(reinterpret_cast<char*>(page.data.data()), size) != size) {
        return PreparedOutcome::SkippedJpegNotStored;
    }
    const StructureVerdict verdict =
        Walked(known, [&page] { return CheckJpegBytes(page.data.data(), page.data.size()); });
    if (verdict != StructureVerdict::Whole) {
        return PreparedOutcome::SkippedUnsupported;
    }
    page.outcome = PreparedOutcome::Ready;
    return page.outcome;
}

// The file's colour profile for a page made of it. Data that is the file
// itself is searched as it was read, or as it is held for the writer;
// otherwise the file is read up to its pixels. A profile of other components than the data (a grey
// or CMYK image redrawn as RGB) no longer describes its colours and is dropped without a word: the
// colours are those of today's pages.
void TakeColourProfile(const QString& path, PreparedPage& page) {
    const bool dataIsTheFile = (page.route == PageRoute::JpegAsStored && !page.dataInFile()) ||
                               page.route == PageRoute::PngAsStored;
    imaging::ColourProfileFinding finding;
    if (dataIsTheFile) {
        finding = imaging::ColourProfileOfFileBytes(page.data.data(), page.data.size());
    } else {
#ifdef DUZERE_PDF_POSIX_FILES
        finding = page.heldFile ? imaging::ReadColourProfile(page.heldFile->descriptor())
                                : imaging::ReadColourProfile(path.toStdString());
#else
        finding = imaging::ReadColourProfile(path.toStdString());
#endif
    }
    page.colourProfileProblem = QString::fromStdString(finding.problem);
    const int dataComponents = page.colour == PDF_COLOUR_GREY   ? 1
                               : page.colour == PDF_COLOUR_CMYK ? 4
                                                                : 3;
    if (finding.components == dataComponents) {
        page.colourProfile = std::move(finding.profile);
    }
}

PreparedPage PreparePageData(const QString& path, const imaging::CheckedImageFile& checked,
                             const PageImageOptions& options, int filePage);

// The note of the log line of a page whose text was recognised.
QString RecognitionNote(const ocr::RecognitionResult& result) {
    QString note;
    if (result.uprightTurn != 0) {
        note = QStringLiteral("turned upright by its text, %1\u00B0; ").arg(result.uprightTurn);
    }
    if (result.failed) {
        return note + QStringLiteral("OCR: the recognition could not start");
    }
    return note + QStringLiteral("OCR: %1 words").arg(result.words.size());
}

// Recognises the text of the page as it will appear: the picture decoded
// (for this alone, when its data goes in as stored), turned upright as the
// plan turns it and brought to the resolution of recognition. The words go
// to page; a page turned upright by its text is planned anew with options,
// which then name that turn.
void RecognisePageText(const QString& path, imaging::ImageBitmap& bitmap, PagePlan& plan,
                       PageImageOptions& options, int64_t fileSize, PreparedPage& page) {
    using namespace imaging;
    const RecognitionScale scale = RecognitionScaleOf(plan.width, plan.height, options);
    const int64_t recognised = int64_t(scale.size.width()) * scale.size.height();
    const int64_t pixels = int64_t(plan.width) * plan.height;
    if (pixels * 3 + recognised * 3 + ocr::RecognitionBytes(recognised) >
        MemoryAvailableForImages()) {
        page.textNote = QStringLiteral("OCR: not enough memory");
        return;
    }
    // A picture reduced for recognition is reduced while it is decoded where
    // the decoder can; the plan's turn exchanges the sides.
    const bool reduced = recognised < pixels;
    const bool sideways = IsSideways(plan.orientation);
    const QSize stored = sideways ? scale.size.transposed() : scale.size;
    // Only a page redrawn from the whole picture decodes it for itself: the
    // others leave the bitmap as it is, undecoded, for their own way.
    const bool redrawn = plan.route == PageRoute::Redrawn ||
                         plan.route == PageRoute::RedrawnLossless ||
                         plan.route == PageRoute::Unplanned;
    ImageBitmap own;
    if (!redrawn && LoadImageFile(path.toStdString(), own) != IMAGING_OK) {
        return; // the page's own preparation reports the file
    }
    QImage image;
    const int status = DrawImage24(redrawn ? bitmap : own, image,
                                   reduced ? std::max(stored.width(), stored.height()) : 0);
    own.release();
    if (status != IMAGING_OK) {
        return; // the page's own preparation reports the pixels
    }
    if (plan.orientation != 1) {
        image = UprightImage(image, plan.orientation);
    }
    if (!image.isNull() && image.size() != scale.size) {
        image = image.scaled(scale.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    ocr::RecognitionRequest request;
    request.languages = options.ocrLanguages;
    // A photo with an orientation of its own is upright as it says.
    // A photo with a turn by the user is upright as the user turned it.
    request.turnUpright =
        options.ocrTurnUpright && bitmap.orientation() == 1 && options.turn == 0 && !options.mirror;
    request.dotsPerInch = scale.dotsPerInch;
    request.cancelled = options.cancelled;
    ocr::RecognitionResult result = ocr::RecogniseText(image, request);
    image = QImage();
    if (result.cancelled) {
        return;
    }
    if (result.uprightTurn != 0) {
        options.uprightTurnByText = result.uprightTurn;
        plan = PlanPage(PlannedImageOf(bitmap, fileSize), options);
    }
    page.textNote = RecognitionNote(result);
    page.words = std::move(result.words);
}

// A JPEG re-encoded at its own size and turn whose data came out larger than
// its file goes in as it is stored instead, taken as the pass-through takes
// it. False, the page left as re-encoded, when the file cannot go in so (or
// is no smaller any more); changed as for TakeJpegAsStored.
bool KeptSmallerAsStored(const QString& path, const PageImageOptions& options,
                         const imaging::CheckedImageFile* checked, PreparedPage& page,
                         bool& changed) {
    changed = false;
    if (page.data.size() <= static_cast<uint64_t>(std::max<int64_t>(page.sourceSize, 0))) {
        return false;
    }
    PreparedPage stored;
    stored.sourceSize = page.sourceSize;
    stored.route = page.route;
    if (TakeJpegAsStored(path, options, checked, stored, changed) != PreparedOutcome::Ready) {
        return false;
    }
    int64_t storedSize = static_cast<int64_t>(stored.data.size());
#ifdef DUZERE_PDF_POSIX_FILES
    if (stored.dataInFile()) {
        storedSize = stored.sourceState.size;
    }
#endif
    if (storedSize >= static_cast<int64_t>(page.data.size())) {
        return false;
    }
    stored.logNote = QString::fromLatin1(kKeptSmallerJpegNote);
    stored.words = std::move(page.words);
    stored.textNote = page.textNote;
    page = std::move(stored);
    return true;
}

} // namespace

PreparedPage PreparePageImage(const QString& path, const PageImageOptions& options, int page) {
    return PreparePageImage(path, imaging::CheckedImageFile(), options, page);
}

PreparedPage PreparePageImage(const QString& path, const imaging::CheckedImageFile& checked,
                              const PageImageOptions& options, int filePage) {
    PreparedPage page = PreparePageData(path, checked, options, filePage);
    if (options.colourProfiles && page.outcome == PreparedOutcome::Ready) {
        TakeColourProfile(path, page);
    }
    if (const QString turned = TurnNote(options.turn, options.mirror);
        !turned.isEmpty() && page.outcome == PreparedOutcome::Ready) {
        page.logNote =
            page.logNote.isEmpty() ? turned : turned + QStringLiteral(", ") + page.logNote;
    }
    return page;
}

namespace {

PreparedPage PreparePageData(const QString& path, const imaging::CheckedImageFile& checked,
                             const PageImageOptions& givenOptions, int filePage) {
    using namespace imaging;
    // The page's text may turn it: it is then prepared as that turn says.
    PageImageOptions options = givenOptions;
    PreparedPage page;
    // A folder where the file was is no file: it has gone.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        return Outcome(std::move(page), PreparedOutcome::Missing);
    }
    page.sourceSize = info.size();
    bool asChecked = false;
#ifdef DUZERE_PDF_POSIX_FILES
    // What was checked is of the first page.
    asChecked = ipf_FileStateAt(QFile::encodeName(path).toStdString(), page.sourceState) &&
                checked.holdsFor(IdentityOf(page.sourceState)) && filePage == 0;
#endif

    const std::string encodedPath = path.toStdString();
    ImageBitmap bitmap;
    int status = IMAGING_OK;
    if (asChecked) {
        // Unchanged since it was checked: its header is the one read then.
        bitmap = ImageBitmap::fromHeader(path, checked.header);
    } else {
        status = LoadImageFile(encodedPath, bitmap, filePage);
    }
    if (status == IMAGING_UNKNOWN_FORMAT && IsUndecodableJpeg(path)) {
        return Outcome(std::move(page), PreparedOutcome::SkippedUndecodableJpeg);
    }
    if (status == IMAGING_UNKNOWN_FORMAT) {
        switch (MissingDecoderOfFile(path)) {
        case MissingDecoder::Heic:
            return Outcome(std::move(page), PreparedOutcome::SkippedNoHeicDecoder);
        case MissingDecoder::Avif:
            return Outcome(std::move(page), PreparedOutcome::SkippedNoAvifDecoder);
        case MissingDecoder::None:
            break;
        }
    }
    if (status == IMAGING_UNKNOWN_FORMAT || status == IMAGING_INVALID_PARAMETER) {
        return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
    }
    if (status != IMAGING_OK) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
    }
    PagePlan plan = PlanPage(PlannedImageOf(bitmap, page.sourceSize), options);
    if (options.recogniseText && plan.route != PageRoute::TooLarge) {
        RecognisePageText(path, bitmap, plan, options, page.sourceSize, page);
    }
    const int orientation = plan.orientation;
    const int width = plan.width;
    const int height = plan.height;
    const int pageWidth = plan.pageWidth;
    const int pageHeight = plan.pageHeight;
    const bool scaled = plan.scaled;
    page.route = plan.route;
    switch (plan.route) {
    case PageRoute::JpegAsStored: {
        bitmap.release();
        bool changed = false;
        const PreparedOutcome outcome =
            TakeJpegAsStored(path, options, asChecked ? &checked : nullptr, page, changed);
        if (changed) {
            // Changed since the look above: taken as it is now.
            return PreparePageData(path, CheckedImageFile(), givenOptions, filePage);
        }
        if (outcome != PreparedOutcome::Ready) {
            const int takeStatus = page.imagingStatus;
            return Outcome(std::move(page), outcome, takeStatus);
        }
        return page;
    }
    case PageRoute::TooLarge:
        return Outcome(std::move(page), PreparedOutcome::SkippedTooLarge);
    case PageRoute::PngAsStored:
        if (TakePngAsStored(encodedPath, page)) {
            bitmap.release();
            MarkReady(page, width, height);
            return page;
        }
        // The rest of the file rules out what its header allowed.
        page.route = PageRoute::RedrawnLossless;
        break;
    case PageRoute::JpegRowByRow: {
        // The bytes of the whole-image way below, without the memory of the
        // image.
        page.kind = PDF_IMAGE_JPEG;
        status = ReencodeJpegFile(bitmap, options.jpegQuality, page.data);
        const bool storable = bitmap.isJpegStorable();
        bitmap.release();
        if (status == IMAGING_PLATFORM_ERROR) {
            return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
        }
        if (status != IMAGING_OK) {
            return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
        }
        MarkReady(page, pageWidth, pageHeight);
        if (options.keepSmallerJpeg && storable) {
            bool changed = false;
            KeptSmallerAsStored(path, options, asChecked ? &checked : nullptr, page, changed);
            if (changed) {
                // Changed since the look above: taken as it is now.
                return PreparePageData(path, CheckedImageFile(), givenOptions, filePage);
            }
        }
        return page;
    }
    case PageRoute::JpegScaledRowByRow: {
        // The pixels of the whole-image way below, without the full-size
        // image.
        QImage reduced;
        status = ScaleJpegFile(bitmap, QSize(pageWidth, pageHeight), reduced);
        bitmap.release();
        if (status == IMAGING_PLATFORM_ERROR) {
            return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
        }
        if (status == IMAGING_OK) {
            ImageBitmap pixels = ImageBitmap::fromImage(std::move(reduced));
            page.kind = PDF_IMAGE_JPEG;
            status = EncodeJpeg(pixels, options.jpegQuality, page.data);
        }
        if (status != IMAGING_OK) {
            return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
        }
        MarkReady(page, pageWidth, pageHeight);
        return page;
    }
    case PageRoute::Unplanned:
    case PageRoute::Redrawn:
    case PageRoute::RedrawnLossless:
        break;
    }
    const bool tooLargeForJpeg = plan.tooLargeForJpeg;
    const bool png = !options.jpegCompression || tooLargeForJpeg;
    // Memory the system has not got is refused before it is asked for: with
    // overcommitted memory the request could succeed and the process be ended
    // when the pages are touched.
    if (PreparationBytes(bitmap, pageWidth, pageHeight, png) > MemoryAvailableForImages()) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, IMAGING_OUT_OF_MEMORY);
    }

    // A grey PNG with alpha stays grey, whatever the mode makes of its alpha.
    const bool grey = IsGreyWithAlpha(bitmap);
    QImage alpha;
    status = RedrawImageOnPaper(bitmap, options.transparencyMode, alpha);
    if (status == IMAGING_OK && orientation != 1) {
        // Turned before it is encoded, its alpha with it.
        status = TurnUpright(bitmap, orientation);
        if (status == IMAGING_OK && !alpha.isNull()) {
            alpha = UprightImage(alpha, orientation);
            status = alpha.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
        }
    }
    if (status == IMAGING_PLATFORM_ERROR) {
        return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
    }
    if (status != IMAGING_OK) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
    }
    if (scaled) {
        status = ScaleImageWithAlpha(bitmap, alpha, pageWidth, pageHeight);
        if (status != IMAGING_OK) {
            return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
        }
    }

    status = grey ? EncodeGreyPage(bitmap, png ? 0 : options.jpegQuality, page.data)
                  : IMAGING_INVALID_PARAMETER;
    if (status != IMAGING_INVALID_PARAMETER) {
        page.kind = png ? PDF_IMAGE_PNG : PDF_IMAGE_JPEG;
        page.colour = PDF_COLOUR_GREY;
    } else if (!png) {
        page.kind = PDF_IMAGE_JPEG;
        status = EncodeJpeg(bitmap, options.jpegQuality, page.data);
    } else {
        page.kind = PDF_IMAGE_PNG;
        status = EncodePng(bitmap, 24, page.data);
    }
    bitmap.release();
    if (status == IMAGING_OK && !alpha.isNull()) {
        status = EncodeAlphaPng(alpha, page.softMask);
    }
    if (status != IMAGING_OK) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
    }
    MarkReady(page, pageWidth, pageHeight);
    if (tooLargeForJpeg) {
        page.logNote = QString::fromLatin1(kTooLargeForJpegNote);
    }
    return page;
}

} // namespace
