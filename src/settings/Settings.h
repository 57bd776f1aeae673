#pragma once

#include <QString>
#include <cstdint>

// Every user choice of the program, one field per key of "duzere.ini".
// Field names are the keys; flags are 0 or 1.
struct Settings {
    // Group "PDF creation"
    int64_t JpgCompression = 1;
    int64_t JpgQuality = 8;
    int64_t ImageScaling = 100;
    int64_t ResizeOnlyIfWider = 0;
    int64_t PaperOrientation = 1;
    int64_t PaperFormat = 5;
    int64_t PdfStartup = 1;
    int64_t EnlargeToFit = 0;
    int64_t KeepAspect = 1;
    int64_t DisplayHeader = 0;
    int64_t HeaderFontSize = 10;
    int64_t HeaderDisplayWhat = 1;
    int64_t HeaderDisplayWhere = 1;
    int64_t HeaderDisplayAlign = 1;
    QString DocAuthor;
    QString DocTitle;
    int64_t SaveAuthor = 0;
    int64_t SaveTitle = 0;
    // Photos are turned upright by their EXIF orientation.
    int64_t ApplyOrientation = 1;
    // Transparent parts: 1 black, 2 composed on white, 3 kept as a soft mask.
    int64_t TransparencyMode = 3;
    // The PDF gets an outline with one entry per page, titled with the file
    // name.
    int64_t Bookmarks = 0;
    // Images keep the colour profile they embed, unless it is plain sRGB.
    int64_t ColourProfiles = 1;
    // A JPEG re-encoded at its own size and turn that comes out larger than
    // its file goes in as it is stored.
    int64_t KeepSmallerJpeg = 1;
    // Every page of a multi-page TIFF becomes a page of the PDF; else its
    // first alone.
    int64_t AllTiffPages = 1;
    // Millimetres kept blank on each side of a paper page; the image and the
    // header line fit inside them.
    int64_t PageMargin = 0;
    // Pages get an invisible layer of the text recognised in them, so that
    // the PDF can be searched and its text copied.
    int64_t Ocr = 0;
    // The languages of that text, as the recognition data names them,
    // several joined by "+" ("eng+deu").
    QString OcrLanguage = QStringLiteral("eng");
    // With Ocr, a page of text on its side or upside down is turned upright,
    // unless its photo has an orientation of its own.
    int64_t OcrAutoRotate = 1;

    // Group "Thumbnail"
    int64_t ThumbLocked = 1;
    int64_t ThumbSide = 2;
    int64_t ThumbSize = 2;
    int64_t ThumbColor = 1;

    // Group "General"
    int64_t StayOnTop = 0;
    int64_t RememberWinPos = 0;
    int64_t ShowThumbs = 0;
    int64_t X = 0;
    int64_t Y = 0;
    int64_t W = 600;
    int64_t H = 400;
    int64_t RememberLastDirectory = 1;
    int64_t SaveSameDirAsFiles = 0;
    QString LastDirectory;
    int64_t ClearBeforeDrop = 0;
    int64_t ShowOptions = 1;
    int64_t ShowFullPath = 0;
    int64_t SortAfterDrop = 1;
    int64_t OpenPdf = 0;
    int64_t OpenDir = 1;
    int64_t Confirmations = 1;
    int64_t MemoryLoad = 1;
    int64_t ShowSizeCondensed = 1;
    int64_t SortIncludingPath = 0;
    int64_t Preprocessing = 1;
    int64_t DocTitleFromFileName = 0;
    int64_t DeleteLogIfSuccessful = 0;
    int64_t EnableSubFolders = 0;
    int64_t JpgNoRecompression = 0;
    // Runs of digits in names sort by their value ("page2" before "page10").
    int64_t NaturalSort = 1;
};
