#pragma once

// Text recognition of a page's pixels for its invisible text layer, through
// Tesseract's library. Each thread keeps its own engine, started once for the
// languages asked and reused for every page it recognises.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ocr {

// The folder of the installed language data: TESSDATA_PREFIX (or its
// tessdata folder) when set, else the system's; empty when none is found.
QString LanguageDataFolder();

// The languages installed there ("eng", "deu", ...), sorted; the data of
// orientation detection is no language and is left out.
QStringList InstalledLanguages();

// The first of the languages ("eng+deu") that is not installed; empty when
// all are.
QString MissingLanguage(const QString& languages);

// What a user is told of a language that is not installed.
QString MissingLanguageText(const QString& language);

struct RecognisedWord {
    std::string text; // UTF-8
    // Left and right of the word, top and bottom of its line, as fractions of
    // the image's width and height.
    QRectF box;
    bool endsLine = false;
};

struct RecognitionRequest {
    QString languages = QStringLiteral("eng");
    // The text decides which way up the image goes.
    bool turnUpright = false;
    // The image's resolution on its page, as the engine is told.
    int dotsPerInch = 300;
    // Polled while the engine works; true stops it.
    std::function<bool()> cancelled;
};

struct RecognitionResult {
    std::vector<RecognisedWord> words; // in reading order
    // Degrees clockwise by which the image was turned upright (0, 90, 180,
    // 270); the words are those of the turned image.
    int uprightTurn = 0;
    bool cancelled = false;
    // The engine could not be started for the languages.
    bool failed = false;
};

// Recognises the text of image (any format; converted to grey).
RecognitionResult RecogniseText(const QImage& image, const RecognitionRequest& request);

// The EXIF orientation that turns an image upright by `degrees` clockwise.
int OrientationOfTurn(int degrees);

// About the bytes the engine takes at its peak for an image of this many
// pixels, for the memory budget.
int64_t RecognitionBytes(int64_t pixels);

} // namespace ocr
