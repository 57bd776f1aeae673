#include "ocr/TextRecognition.h"

#include "imaging/UprightImage.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace ocr {

namespace {

constexpr char kOrientationData[] = "osd";
// Below this the orientation found is not trusted: text that is upright
// already, too little text, or none (the engine calls 15 reasonably sure).
constexpr float kLeastOrientationConfidence = 2.0f;

// Leptonica's messages become Qt warnings of the thread that gave them, which
// the build's capture puts into the log; only its warnings and errors count.
void LeptonicaMessage(const char* text) {
    QString message = QString::fromUtf8(text).trimmed();
    if (!message.isEmpty()) {
        qWarning("%s", qPrintable(message));
    }
}

// The engine may run parts of a page on threads of its own (OpenMP). The
// build recognises a page on every core already, so more threads would only
// take turns with them: every parallel part runs on the thread that reaches
// it. Looked up where it is, so that an engine built without OpenMP needs
// nothing. The setting is the calling thread's own.
void KeepEngineOnItsThread() {
    using SetLevels = void (*)(int);
    if (auto set =
            reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
        set(0);
    }
}

void PrepareLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_WARNING);
        leptSetStderrHandler(LeptonicaMessage);
    });
    thread_local const bool onItsThread = (KeepEngineOnItsThread(), true);
    (void)onItsThread;
}

// One thread's engines: recognition for its languages, and orientation
// detection; each started when first needed and kept for the next page.
struct Engines {
    std::unique_ptr<tesseract::TessBaseAPI> text;
    QString textLanguages;
    std::unique_ptr<tesseract::TessBaseAPI> orientation;
    bool orientationFailed = false;
};

thread_local Engines engines;

std::unique_ptr<tesseract::TessBaseAPI> StartEngine(const QString& languages) {
    const QString folder = LanguageDataFolder();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray names = languages.toUtf8();
    if (folder.isEmpty() ||
        api->Init(path.constData(), names.constData(), tesseract::OEM_DEFAULT) != 0) {
        return nullptr;
    }
    return api;
}

tesseract::TessBaseAPI* TextEngine(const QString& languages) {
    if (!engines.text || engines.textLanguages != languages) {
        engines.text = StartEngine(languages);
        engines.textLanguages = languages;
    }
    return engines.text.get();
}

tesseract::TessBaseAPI* OrientationEngine() {
    if (!engines.orientation && !engines.orientationFailed) {
        engines.orientation = StartEngine(QString::fromLatin1(kOrientationData));
        engines.orientationFailed = !engines.orientation;
        if (engines.orientation) {
            engines.orientation->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        }
    }
    return engines.orientation.get();
}

// The grey image as the engine's own picture, with its resolution: an image
// without one makes the engine guess it and say so.
struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<Pix, PixDeleter>;

PixHandle PixOf(const QImage& grey, int dotsPerInch) {
    PixHandle pix(pixCreate(grey.width(), grey.height(), 8));
    if (!pix) {
        throw std::bad_alloc();
    }
    pixSetResolution(pix.get(), dotsPerInch, dotsPerInch);
    l_uint32* data = pixGetData(pix.get());
    const int wordsPerLine = pixGetWpl(pix.get());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        l_uint32* line = data + static_cast<size_t>(y) * wordsPerLine;
        for (int x = 0; x < grey.width(); ++x) {
            SET_DATA_BYTE(line, x, row[x]);
        }
    }
    return pix;
}

void GiveImage(tesseract::TessBaseAPI& api, const QImage& grey, int dotsPerInch) {
    const PixHandle pix = PixOf(grey, dotsPerInch);
    // The engine takes its own copy.
    api.SetImage(pix.get());
    api.SetSourceResolution(dotsPerInch);
}

// Degrees clockwise that turn the grey image upright, 0 when it is or when
// its text does not tell.
int UprightTurnOf(const QImage& grey, int dotsPerInch) {
    tesseract::TessBaseAPI* api = OrientationEngine();
    if (!api) {
        return 0;
    }
    GiveImage(*api, grey, dotsPerInch);
    int orientation = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found =
        api->DetectOrientationScript(&orientation, &confidence, &script, &scriptConfidence);
    api->Clear();
    if (!found || confidence < kLeastOrientationConfidence) {
        return 0;
    }
    // The engine names how far the picture is turned clockwise; turning it
    // back is the rest of the circle.
    return (360 - orientation) % 360;
}

struct CancelState {
    const std::function<bool()>* cancelled = nullptr;
    bool stopped = false;
};

bool PollCancel(void* state, int /*words*/) {
    auto& cancel = *static_cast<CancelState*>(state);
    if (!cancel.stopped && *cancel.cancelled && (*cancel.cancelled)()) {
        cancel.stopped = true;
    }
    return cancel.stopped;
}

std::vector<RecognisedWord> WordsOf(tesseract::TessBaseAPI& api, int width, int height) {
    std::vector<RecognisedWord> words;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) {
        return words;
    }
    const tesseract::PageIteratorLevel level = tesseract::RIL_WORD;
    do {
        if (it->Empty(level)) {
            continue;
        }
        const std::unique_ptr<char[]> text(it->GetUTF8Text(level));
        if (!text || text[0] == '\0') {
            continue;
        }
        int left = 0, top = 0, right = 0, bottom = 0;
        int lineLeft = 0, lineTop = 0, lineRight = 0, lineBottom = 0;
        if (!it->BoundingBox(level, &left, &top, &right, &bottom) ||
            !it->BoundingBox(tesseract::RIL_TEXTLINE, &lineLeft, &lineTop, &lineRight,
                             &lineBottom)) {
            continue;
        }
        RecognisedWord word;
        word.text = text.get();
        // The words of a line share its height, so that readers see one line.
        word.box = QRectF(double(left) / width, double(lineTop) / height,
                          double(right - left) / width, double(lineBottom - lineTop) / height);
        word.endsLine = it->IsAtFinalElement(tesseract::RIL_TEXTLINE, level);
        words.push_back(std::move(word));
    } while (it->Next(level));
    if (!words.empty()) {
        words.back().endsLine = true;
    }
    return words;
}

} // namespace

QString LanguageDataFolder() {
    QStringList candidates;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) {
        candidates << prefix << prefix + QStringLiteral("/tessdata");
    } else {
        candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
                   << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
                   << QStringLiteral("/usr/share/tessdata")
                   << QStringLiteral("/usr/local/share/tessdata");
    }
    for (const QString& folder : candidates) {
        const QDir dir(folder);
        if (!dir.entryList({QStringLiteral("*.traineddata")}, QDir::Files).isEmpty()) {
            return dir.absolutePath();
        }
    }
    return {};
}

QStringList InstalledLanguages() {
    const QString folder = LanguageDataFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QStringList languages;
    for (const QFileInfo& file :
         QDir(folder).entryInfoList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name)) {
        if (file.completeBaseName() != QLatin1String(kOrientationData)) {
            languages << file.completeBaseName();
        }
    }
    return languages;
}

QString MissingLanguage(const QString& languages) {
    const QStringList installed = InstalledLanguages();
    const QStringList asked = languages.split(QLatin1Char('+'));
    for (const QString& language : asked) {
        if (language.isEmpty() || !installed.contains(language)) {
            return language;
        }
    }
    return {};
}

QString MissingLanguageText(const QString& language) {
    // The packages of the system name the languages in lower case, with "-"
    // where the data's names have "_" (chi_sim: tesseract-ocr-chi-sim).
    QString package = language.toLower();
    package.replace(QLatin1Char('_'), QLatin1Char('-'));
    return QStringLiteral("OCR language '%1' is not installed (package tesseract-ocr-%2)")
        .arg(language, package);
}

int OrientationOfTurn(int degrees) {
    switch (degrees) {
    case 90:
        return 6;
    case 180:
        return 3;
    case 270:
        return 8;
    default:
        return 1;
    }
}

int64_t RecognitionBytes(int64_t pixels) {
    // The grey copy, the engine's own copy, its thresholded and scaled
    // images and the layout's data: about ten bytes a pixel at the peak.
    return pixels * 10;
}

RecognitionResult RecogniseText(const QImage& image, const RecognitionRequest& request) {
    RecognitionResult result;
    if (request.cancelled && request.cancelled()) {
        result.cancelled = true;
        return result;
    }
    PrepareLibraries();
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.width() < 1 || grey.height() < 1) {
        return result;
    }
    if (request.turnUpright) {
        result.uprightTurn = UprightTurnOf(grey, request.dotsPerInch);
        if (result.uprightTurn != 0) {
            grey = imaging::UprightImage(grey, OrientationOfTurn(result.uprightTurn));
            if (grey.isNull()) {
                throw std::bad_alloc();
            }
        }
    }
    tesseract::TessBaseAPI* api = TextEngine(request.languages);
    if (!api) {
        result.failed = true;
        return result;
    }
    GiveImage(*api, grey, request.dotsPerInch);
    CancelState cancel{&request.cancelled};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &PollCancel;
    monitor.cancel_this = &cancel;
    const int status = api->Recognize(&monitor);
    if (cancel.stopped) {
        result.cancelled = true;
    } else if (status == 0) {
        result.words = WordsOf(*api, grey.width(), grey.height());
    }
    api->Clear();
    return result;
}

} // namespace ocr
