/*
 * Holds the table that ties each line of the settings file to a field of Settings, through a
 * pointer to member, along with its default, its range and the conditions for reading and writing
 * it. Three helpers build the rows and fill in the columns that a kind of key does not use. One
 * function hands out the table for walking in file order, the other searches it by name. The order
 * of the rows carries meaning: the rows of a group stand together, and a flag that decides whether
 * a key is read comes before that key.
 */
#include "settings/SettingsKeys.h"

#include <array>

namespace {

// The writer starts a new heading whenever the group pointer changes. Rows of one group therefore
// have to use the same constant; an equal literal written out in a row could have another address
// and bring a second heading.
constexpr const char* kPdfCreation = "PDF creation";
constexpr const char* kThumbnail = "Thumbnail";
constexpr const char* kGeneral = "General";

// A flag is a number with the range 0 to 1 and no conditions of its own. It is thus read and
// written every time, which is what lets other rows depend on it.
constexpr SettingsKey Flag(const char* group, const char* name, int64_t Settings::*field,
                           int64_t defaultValue) {
    // The values are matched by position to the members of SettingsKey. Exchanging neighbours of
    // the same type, such as the two bounds or the two conditions, would still compile, so a
    // change to the struct has to be carried into all three helpers.
    return {group, name, field, nullptr, defaultValue, 0, 1, nullptr, nullptr, false};
}

// The two conditions are separate. JpgQuality has only the one for writing: saved with
// JpgCompression off, its line is left out and the next load falls back to 8, yet a line added by
// hand is read. The window keys have both. A range may be open on one side, as for W, which is at
// least 600 and has no upper limit.
constexpr SettingsKey Integer(const char* group, const char* name, int64_t Settings::*field,
                              int64_t defaultValue, int64_t lower, int64_t upper,
                              int64_t Settings::*readOnlyWhen = nullptr,
                              int64_t Settings::*writtenOnlyWhen = nullptr) {
    return {group, name,  field,        nullptr,         defaultValue,
            lower, upper, readOnlyWhen, writtenOnlyWhen, false};
}

// A text may be left out of the file for two reasons: its flag is off, or it is empty and
// writtenOnlyIfNotEmpty is set. DocAuthor is written even when empty, as long as SaveAuthor is on,
// while an empty LastDirectory gets no line.
constexpr SettingsKey Text(const char* group, const char* name, QString Settings::*field,
                           int64_t Settings::*readOnlyWhen, int64_t Settings::*writtenOnlyWhen,
                           bool writtenOnlyIfNotEmpty) {
    // The default and the bounds mean nothing for a text. ParseSettings takes the default of a
    // text from a fresh Settings record instead.
    return {group,   name,    nullptr,      field,           0,
            NoBound, NoBound, readOnlyWhen, writtenOnlyWhen, writtenOnlyIfNotEmpty};
}

// The order is the order of the written file.
const std::array kKeys{
    Flag(kPdfCreation, "JpgCompression", &Settings::JpgCompression, 1),
    Integer(kPdfCreation, "JpgQuality", &Settings::JpgQuality, 8, 1, 10, nullptr,
            &Settings::JpgCompression),
    Integer(kPdfCreation, "ImageScaling", &Settings::ImageScaling, 100, 1, 100),
    Integer(kPdfCreation, "ResizeOnlyIfWider", &Settings::ResizeOnlyIfWider, 0, 0, 9999),
    Flag(kPdfCreation, "EnlargeToFit", &Settings::EnlargeToFit, 0),
    Integer(kPdfCreation, "PaperOrientation", &Settings::PaperOrientation, 1, 1, 2),
    Integer(kPdfCreation, "PaperFormat", &Settings::PaperFormat, 5, 1, 5),
    Integer(kPdfCreation, "PdfStartup", &Settings::PdfStartup, 1, 1, 4),
    Flag(kPdfCreation, "KeepAspect", &Settings::KeepAspect, 1),
    Flag(kPdfCreation, "DisplayHeader", &Settings::DisplayHeader, 0),
    Integer(kPdfCreation, "HeaderFontSize", &Settings::HeaderFontSize, 10, 8, 12),
    Integer(kPdfCreation, "HeaderDisplayWhat", &Settings::HeaderDisplayWhat, 1, 1, 2),
    Integer(kPdfCreation, "HeaderDisplayWhere", &Settings::HeaderDisplayWhere, 1, 1, 2),
    Integer(kPdfCreation, "HeaderDisplayAlign", &Settings::HeaderDisplayAlign, 1, 1, 3),
    // The texts are read back whatever the flags say, so a hand-edited file
    // can supply them.
    Text(kPdfCreation, "DocAuthor", &Settings::DocAuthor, nullptr, &Settings::SaveAuthor, false),
    Text(kPdfCreation, "DocTitle", &Settings::DocTitle, nullptr, &Settings::SaveTitle, false),
    Flag(kPdfCreation, "SaveAuthor", &Settings::SaveAuthor, 0),
    Flag(kPdfCreation, "SaveTitle", &Settings::SaveTitle, 0),
    // Keys added after the first release go at the end of their group, so that
    // the lines of the others stay where they were.
    Flag(kPdfCreation, "ApplyOrientation", &Settings::ApplyOrientation, 1),
    Integer(kPdfCreation, "TransparencyMode", &Settings::TransparencyMode, 3, 1, 3),
    Flag(kPdfCreation, "Bookmarks", &Settings::Bookmarks, 0),
    Flag(kPdfCreation, "ColourProfiles", &Settings::ColourProfiles, 1),
    Flag(kPdfCreation, "KeepSmallerJpeg", &Settings::KeepSmallerJpeg, 1),
    Flag(kPdfCreation, "AllTiffPages", &Settings::AllTiffPages, 1),
    Integer(kPdfCreation, "PageMargin", &Settings::PageMargin, 0, 0, 50),
    Flag(kPdfCreation, "Ocr", &Settings::Ocr, 0),
    Text(kPdfCreation, "OcrLanguage", &Settings::OcrLanguage, nullptr, nullptr, false),
    Flag(kPdfCreation, "OcrAutoRotate", &Settings::OcrAutoRotate, 1),

    Flag(kThumbnail, "ThumbLocked", &Settings::ThumbLocked, 1),
    Integer(kThumbnail, "ThumbSide", &Settings::ThumbSide, 2, 1, 2),
    Integer(kThumbnail, "ThumbSize", &Settings::ThumbSize, 2, 1, 3),
    Integer(kThumbnail, "ThumbColor", &Settings::ThumbColor, 1, 1, 2),

    Flag(kGeneral, "StayOnTop", &Settings::StayOnTop, 0),
    Flag(kGeneral, "RememberWinPos", &Settings::RememberWinPos, 0),
    Flag(kGeneral, "ShowThumbs", &Settings::ShowThumbs, 0),
    Integer(kGeneral, "X", &Settings::X, 0, NoBound, NoBound, &Settings::RememberWinPos,
            &Settings::RememberWinPos),
    Integer(kGeneral, "Y", &Settings::Y, 0, NoBound, NoBound, &Settings::RememberWinPos,
            &Settings::RememberWinPos),
    Integer(kGeneral, "W", &Settings::W, 600, 600, NoBound, &Settings::RememberWinPos,
            &Settings::RememberWinPos),
    Integer(kGeneral, "H", &Settings::H, 400, 400, NoBound, &Settings::RememberWinPos,
            &Settings::RememberWinPos),
    Flag(kGeneral, "RememberLastDirectory", &Settings::RememberLastDirectory, 1),
    Flag(kGeneral, "SaveSameDirAsFiles", &Settings::SaveSameDirAsFiles, 0),
    Text(kGeneral, "LastDirectory", &Settings::LastDirectory, &Settings::RememberLastDirectory,
         &Settings::RememberLastDirectory, true),
    Flag(kGeneral, "ClearBeforeDrop", &Settings::ClearBeforeDrop, 0),
    Flag(kGeneral, "ShowOptions", &Settings::ShowOptions, 1),
    Flag(kGeneral, "ShowFullPath", &Settings::ShowFullPath, 0),
    Flag(kGeneral, "SortAfterDrop", &Settings::SortAfterDrop, 1),
    Flag(kGeneral, "OpenPdf", &Settings::OpenPdf, 0),
    Flag(kGeneral, "OpenDir", &Settings::OpenDir, 1),
    Flag(kGeneral, "Confirmations", &Settings::Confirmations, 1),
    Flag(kGeneral, "MemoryLoad", &Settings::MemoryLoad, 1),
    Flag(kGeneral, "ShowSizeCondensed", &Settings::ShowSizeCondensed, 1),
    Flag(kGeneral, "SortIncludingPath", &Settings::SortIncludingPath, 0),
    Flag(kGeneral, "Preprocessing", &Settings::Preprocessing, 1),
    Flag(kGeneral, "DocTitleFromFileName", &Settings::DocTitleFromFileName, 0),
    Flag(kGeneral, "DeleteLogIfSuccessful", &Settings::DeleteLogIfSuccessful, 0),
    Flag(kGeneral, "EnableSubFolders", &Settings::EnableSubFolders, 0),
    Flag(kGeneral, "JpgNoRecompression", &Settings::JpgNoRecompression, 0),
    Flag(kGeneral, "NaturalSort", &Settings::NaturalSort, 1),
};

} // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it
// or pointers to its rows.
std::span<const SettingsKey> SettingsKeys() {
    return kKeys;
}

// The group is not looked at, so a name has to be unique in the whole table. Of two rows whose
// names differ only in case or group, the second would never be found.
const SettingsKey* FindSettingsKey(QStringView name) {
    for (const SettingsKey& key : kKeys) {
        // The whole name has to match: "jpgquality" finds JpgQuality, but a blank before or after
        // it prevents that, so callers trim first.
        if (name.compare(QLatin1StringView(key.name), Qt::CaseInsensitive) == 0) {
            return &key;
        }
    }
    return nullptr;
}
