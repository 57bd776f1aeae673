/*
 * Takes settings through both directions: bytes are parsed into a record whose fields are
 * compared, and a record is saved and the file compared byte for byte. The table of keys links the
 * two, as it gives the name, the field, the default and the bounds of a setting. The fixture
 * points the program's settings path into a temporary folder before a test and clears it
 * afterwards. Tests of parsing alone hand their bytes straight to the parser and need no file.
 */
#include "settings/SettingsFile.h"

#include "QtFileContents.h"
#include "SizeLimitedChild.h"
#include "settings/DirectoryPath.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using namespace testsupport;

namespace {

// Stands in for the real screen, so that the checks of the window position do not depend on the
// machine.
const QSize kDisplay(1920, 1080);

// The last line gets its CR LF too, so results can be joined to one another or to single lines
// without a break between them.
QByteArray CrlfLines(std::initializer_list<const char*> lines) {
    QByteArray out;
    for (const char* line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// The override of the path is process-wide, so TearDown clears it while the folder still exists;
// the folder is removed later, with the fixture.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("duzere.ini");
        SetSettingsFilePath(m_path);
    }
    void TearDown() override { SetSettingsFilePath({}); }

    // Replaces the settings file with these bytes and loads it. The write is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value, so loading goes on even
    // after a failed write.
    Settings Load(const QByteArray& bytes) {
        EXPECT_TRUE(WriteFile(m_path, bytes));
        return LoadSettings(kDisplay);
    }

    QTemporaryDir m_dir;
    QString m_path;
};

// Compares by way of the key table, so a field that has no key is not looked at. An entry points
// to an integer field or to a text field, and a null integer pointer means that the text is the
// one to compare.
void ExpectAllFieldsEqual(const Settings& actual, const Settings& expected) {
    for (const SettingsKey& key : SettingsKeys()) {
        if (key.integer != nullptr) {
            EXPECT_EQ(actual.*key.integer, expected.*key.integer) << key.name;
        } else {
            EXPECT_EQ(actual.*key.text, expected.*key.text) << key.name;
        }
    }
}

TEST(SettingsKeysTest, TableDefaultsMatchTheRecordAndLieInTheirRanges) {
    const Settings defaults;
    int integers = 0;
    int texts = 0;
    for (const SettingsKey& key : SettingsKeys()) {
        // The name is looked up in lower case to show that case does not matter. Comparing
        // addresses demands this very entry, so two keys whose names differ only in case could not
        // both pass.
        EXPECT_EQ(FindSettingsKey(QString::fromLatin1(key.name).toLower()), &key) << key.name;
        if (key.text != nullptr) {
            ++texts;
            // The languages of text recognition are the one text with a value.
            EXPECT_EQ(defaults.*key.text,
                      key.text == &Settings::OcrLanguage ? QStringLiteral("eng") : QString())
                << key.name;
            continue;
        }
        ++integers;
        EXPECT_EQ(defaults.*key.integer, key.defaultValue) << key.name;
        // NoBound marks a side without a limit and must not be compared as if it were a number.
        EXPECT_TRUE(key.lower == NoBound || key.defaultValue >= key.lower) << key.name;
        EXPECT_TRUE(key.upper == NoBound || key.defaultValue <= key.upper) << key.name;
    }
    // The 44 integers of the first release and the eight of the later
    // features (orientation, transparency, bookmarks, colour profiles,
    // natural order, JPEGs kept when smaller, every page of a TIFF, page
    // margins, text recognition and its turn), and its languages beside the
    // three texts of the first release.
    EXPECT_EQ(integers, 54);
    // These totals have to change together with the table whenever a key is added or removed.
    EXPECT_EQ(texts, 4);
    EXPECT_EQ(FindSettingsKey(u"NoSuchKey"), nullptr);
}

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
    // The fixture sets the path but creates no file, so there is nothing to read here.
    const Settings settings = LoadSettings(kDisplay);
    ExpectAllFieldsEqual(settings, Settings{});
    // The comparison above only shows that two records agree; these numbers pin the defaults
    // themselves.
    EXPECT_EQ(settings.PaperFormat, 5);
    EXPECT_EQ(settings.JpgQuality, 8);
    EXPECT_EQ(settings.RememberWinPos, 0);
    EXPECT_EQ(settings.W, 600);
    EXPECT_EQ(settings.H, 400);
}

TEST_F(SettingsFileTest, UnreadableFileGivesTheDefaults) {
    // A folder where the file should be cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(m_path));
    ExpectAllFieldsEqual(LoadSettings(kDisplay), Settings{});
    // A byte order mark with nothing after it counts as an empty file.
    ExpectAllFieldsEqual(ParseSettings(QByteArray("\xEF\xBB\xBF", 3), kDisplay), Settings{});
}

// A file edited by hand: byte order mark, mixed line ends, letter case,
// indentation, comments, repeated groups and keys, keys in the wrong group,
// and texts that are not valid UTF-8.
TEST_F(SettingsFileTest, HandEditedFileLoadsLeniently) {
    const QByteArray file = "\xEF\xBB\xBF"
                            "Preprocessing = 0\r\n" // before any group: belongs to none
                            "; a comment\r\n"
                            "  [pdf creation]\n"
                            "\tjpgquality\t =   3  \r"
                            "JPGQUALITY = 9\r\n" // the first key of a name wins
                            "imagescaling=50\n"
                            "PaperFormat\n" // no "=": not a key
                            "  ; PaperFormat = 2\n"
                            "DocAuthor =   Jane Doe \t\n"
                            "DocTitle = Caf\xC3\xA9\n"
                            "HeaderFontSize = 11 points\n"
                            "\n"
                            "[Thumbnail]\r\n"
                            "ThumbColor = 2\r\n"
                            "JpgCompression = 0\r\n" // belongs to "PDF creation" only
                            "[PDF creation]\r\n"     // a second group of the name is ignored
                            "PdfStartup = 4\r\n"
                            "[GENERAL\r\n" // a group name runs to the end of the line
                            "OpenPdf = 1\r\n"
                            "JpgQuality = 2\r\n"
                            "[General]\r\n"
                            "OpenDir = 0\r\n";
    const Settings settings = Load(file);
    // The group is found although it is written in lower case, and a lone CR ends the line, so 3
    // is read. The 9 comes second, and the 2 further down stands in another group.
    EXPECT_EQ(settings.JpgQuality, 3);
    EXPECT_EQ(settings.ImageScaling, 50);
    // Reading stops at the first character that is not a digit, so "11 points" gives 11.
    EXPECT_EQ(settings.HeaderFontSize, 11);
    // Neither the line without "=" nor the indented comment sets the key, so the default of 5
    // stays.
    EXPECT_EQ(settings.PaperFormat, 5);
    EXPECT_EQ(settings.JpgCompression, 1);
    // The 4 stands in the repeated "PDF creation" group, which is not searched, so the default of
    // 1 stays.
    EXPECT_EQ(settings.PdfStartup, 1);
    EXPECT_EQ(settings.ThumbColor, 2);
    // This comes from the group whose closing bracket is missing. That group counts as the first
    // "General", so the properly written one after it is a repeat, and its OpenDir = 0 leaves the
    // default of 1.
    EXPECT_EQ(settings.OpenPdf, 1);
    EXPECT_EQ(settings.OpenDir, 1);
    // The 0 at the top of the file stands before any group and is passed over.
    EXPECT_EQ(settings.Preprocessing, 1);
    // Texts are read even though SaveAuthor and SaveTitle are 0.
    EXPECT_EQ(settings.DocAuthor, QStringLiteral("Jane Doe"));
    EXPECT_EQ(settings.DocTitle, QStringLiteral("Caf\u00E9"));
}

TEST_F(SettingsFileTest, KeyInAnotherGroupIsNotFound) {
    const Settings settings = Load(CrlfLines({"[General]", "JpgQuality = 3"}));
    // JpgQuality belongs to "PDF creation", so the 3 is not taken and the default of 8 stays.
    EXPECT_EQ(settings.JpgQuality, 8);
}

TEST_F(SettingsFileTest, LineInAnEightBitCodePageIsReadAsLatin1) {
    // The encoding is chosen for each line by itself. A lone E9 is not valid UTF-8, so the author
    // is read as Latin-1, while C3 A9 in the title is valid and read as UTF-8; both end in the
    // same letter. Choosing once for the whole file would spoil one of them.
    const Settings settings = Load(CrlfLines(
        {"[PDF creation]", "DocAuthor = Ren\xE9", "DocTitle = Ren\xC3\xA9", "JpgQuality = 4"}));
    EXPECT_EQ(settings.DocAuthor, QStringLiteral("Ren\u00E9"));
    EXPECT_EQ(settings.DocTitle, QStringLiteral("Ren\u00E9"));
    EXPECT_EQ(settings.JpgQuality, 4);
}

// One value in a file and the result expected after clamping. The line may hold two settings
// joined by CR LF, since W and H are read only together with RememberWinPos = 1.
struct ClampCase {
    const char* name;
    const char* group;
    const char* line;
    int64_t Settings::*field;
    int64_t expected;
};

// GoogleTest finds this function by its name and the argument's type, and then prints the case's
// name instead of the bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SettingsClampTest, ValueIsClampedToItsRange) {
    const ClampCase& c = GetParam();
    const QByteArray file = QByteArray("[") + c.group + "]\r\n" + c.line + "\r\n";
    // The group and line make up the whole file, so every other setting is at its default and only
    // the one field is compared.
    EXPECT_EQ(ParseSettings(file, kDisplay).*c.field, c.expected);
}

// Text without leading digits reads as 0 and is then clamped like a number: "high" becomes 0 and
// is raised to 1 for JpgQuality, while an empty ThumbLocked may stay 0. A number beyond 64 bits
// ends at the upper bound of 9999 instead of wrapping round. H has no upper bound, so 5000000000
// must come through whole, which needs more than 32 bits. The last case is not clamped at all: its
// key stands in the wrong group, so the default of 1 stays.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsClampTest,
    ::testing::Values(
        ClampCase{"AboveUpper", "PDF creation", "JpgQuality = 15", &Settings::JpgQuality, 10},
        ClampCase{"BelowLower", "PDF creation", "HeaderFontSize = 3", &Settings::HeaderFontSize, 8},
        ClampCase{"NonNumericReadsAsZero", "PDF creation", "JpgQuality = high",
                  &Settings::JpgQuality, 1},
        ClampCase{"EmptyReadsAsZero", "Thumbnail", "ThumbLocked =", &Settings::ThumbLocked, 0},
        ClampCase{"LeadingDigits", "PDF creation", "ResizeOnlyIfWider = 1200px",
                  &Settings::ResizeOnlyIfWider, 1200},
        ClampCase{"Negative", "PDF creation", "ImageScaling = -40", &Settings::ImageScaling, 1},
        ClampCase{"PlusSign", "PDF creation", "ImageScaling = +40", &Settings::ImageScaling, 40},
        ClampCase{"BeyondSixtyFourBits", "PDF creation",
                  "ResizeOnlyIfWider = 99999999999999999999999", &Settings::ResizeOnlyIfWider,
                  9999},
        ClampCase{"FlagAboveOne", "General", "OpenPdf = 7", &Settings::OpenPdf, 1},
        ClampCase{"WidthBelowMinimum", "General", "RememberWinPos = 1\r\nW = 320", &Settings::W,
                  600},
        ClampCase{"HeightHasNoUpperBound", "General", "RememberWinPos = 1\r\nH = 5000000000",
                  &Settings::H, 5000000000},
        ClampCase{"TransparencyModeBelowLower", "PDF creation", "TransparencyMode = 0",
                  &Settings::TransparencyMode, 1},
        ClampCase{"TransparencyModeAboveUpper", "PDF creation", "TransparencyMode = 9",
                  &Settings::TransparencyMode, 3},
        ClampCase{"OrientationFlagAboveOne", "PDF creation", "ApplyOrientation = 8",
                  &Settings::ApplyOrientation, 1},
        ClampCase{"BookmarksNegative", "PDF creation", "Bookmarks = -3", &Settings::Bookmarks, 0},
        ClampCase{"PageMarginAboveUpper", "PDF creation", "PageMargin = 51", &Settings::PageMargin,
                  50},
        ClampCase{"PageMarginNegative", "PDF creation", "PageMargin = -1", &Settings::PageMargin,
                  0},
        ClampCase{"NaturalSortOffInItsGroup", "General", "NaturalSort = 0", &Settings::NaturalSort,
                  0},
        ClampCase{"NaturalSortOutsideItsGroup", "PDF creation", "NaturalSort = 0",
                  &Settings::NaturalSort, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, GeometryIsReadOnlyWhenRemembered) {
    const QByteArray geometry = CrlfLines({"X = 30", "Y = 40", "W = 800", "H = 700"});
    // With the flag at 0 the four lines are ignored although they are present, and the fields keep
    // their defaults.
    const Settings forgotten = Load("[General]\r\nRememberWinPos = 0\r\n" + geometry);
    EXPECT_EQ(forgotten.X, 0);
    EXPECT_EQ(forgotten.Y, 0);
    EXPECT_EQ(forgotten.W, 600);
    EXPECT_EQ(forgotten.H, 400);
    // The same four lines now count; the position lies on kDisplay and the width is above its
    // minimum of 600, so nothing is reset or clamped.
    const Settings remembered = Load("[General]\r\nRememberWinPos = 1\r\n" + geometry);
    EXPECT_EQ(remembered.X, 30);
    EXPECT_EQ(remembered.Y, 40);
    EXPECT_EQ(remembered.W, 800);
    EXPECT_EQ(remembered.H, 700);
}

TEST(SettingsGeometryTest, PositionOffTheDisplayResetsAllFour) {
    struct Case {
        const char* x;
        const char* y;
        QSize display;
        bool reset;
    };
    // A coordinate is off the display when it is negative or greater than the display's width or
    // height: 1921 is off a width of 1920, and 1920 is not. The same rule serves an unknown
    // display of 0 by 0, where 0 is still on the edge and 10 lies beyond it.
    const Case cases[] = {
        {"X = -8", "Y = 10", kDisplay, true},
        {"X = 10", "Y = -1", kDisplay, true},
        {"X = 1921", "Y = 10", kDisplay, true},
        {"X = 10", "Y = 1081", kDisplay, true},
        {"X = 1920", "Y = 1080", kDisplay, false}, // the far edge still counts
        {"X = 0", "Y = 0", kDisplay, false},
        {"X = 0", "Y = 0", QSize(0, 0), false}, // no display known
        {"X = 10", "Y = 10", QSize(0, 0), true},
    };
    for (const Case& c : cases) {
        // The size differs from 600 by 400, so a reset of the size can be told from a size that
        // was read.
        const QByteArray file =
            CrlfLines({"[General]", "RememberWinPos = 1", c.x, c.y, "W = 1000", "H = 900"});
        const Settings s = ParseSettings(file, c.display);
        SCOPED_TRACE(std::string(c.x) + ", " + c.y);
        // One bad coordinate discards the other values as well: X = -8 also replaces the valid Y =
        // 10 and the size of 1000 by 900. The window then goes to 100, 100, not to the 0, 0 of a
        // geometry that was never read.
        if (c.reset) {
            EXPECT_EQ(s.X, 100);
            EXPECT_EQ(s.Y, 100);
            EXPECT_EQ(s.W, 600);
            EXPECT_EQ(s.H, 400);
        } else {
            EXPECT_EQ(s.W, 1000);
            EXPECT_EQ(s.H, 900);
        }
    }
}

TEST_F(SettingsFileTest, LastDirectoryIsKeptOnlyWhenRememberedAndExisting) {
    const QString existing = m_dir.path();
    const QByteArray line = "LastDirectory = " + existing.toUtf8() + "\r\n";
    // The file does not mention RememberLastDirectory, so its default of 1 applies and the folder
    // is kept.
    EXPECT_EQ(Load("[General]\r\n" + line).LastDirectory, existing);
    // The folder exists here as well; the flag alone makes the result empty.
    EXPECT_EQ(Load("[General]\r\nRememberLastDirectory = 0\r\n" + line).LastDirectory, QString());
    EXPECT_EQ(Load(CrlfLines({"[General]", "LastDirectory = /no/such/folder"})).LastDirectory,
              QString());
    // A file is not a directory.
    EXPECT_EQ(Load("[General]\r\nLastDirectory = " + m_path.toUtf8() + "\r\n").LastDirectory,
              QString());
}

const char* const kStars =
    "; ********************************************************************************";

// The file the first release saved for its defaults.
const std::initializer_list<const char*> kFirstReleaseDefaults = {
    kStars,
    "; Configuration file for duzere 1.0.46",
    "; You should not manually edit this file, unless you know what you are doing, but",
    "; you can safely delete it if you want to restore all settings to factory defaults.",
    kStars,
    "[PDF creation]",
    "JpgCompression = 1",
    "JpgQuality = 8",
    "ImageScaling = 100",
    "ResizeOnlyIfWider = 0",
    "EnlargeToFit = 0",
    "PaperOrientation = 1",
    "PaperFormat = 5",
    "PdfStartup = 1",
    "KeepAspect = 1",
    "DisplayHeader = 0",
    "HeaderFontSize = 10",
    "HeaderDisplayWhat = 1",
    "HeaderDisplayWhere = 1",
    "HeaderDisplayAlign = 1",
    "SaveAuthor = 0",
    "SaveTitle = 0",
    "[Thumbnail]",
    "ThumbLocked = 1",
    "ThumbSide = 2",
    "ThumbSize = 2",
    "ThumbColor = 1",
    "[General]",
    "StayOnTop = 0",
    "RememberWinPos = 0",
    "ShowThumbs = 0",
    "RememberLastDirectory = 1",
    "SaveSameDirAsFiles = 0",
    "ClearBeforeDrop = 0",
    "ShowOptions = 1",
    "ShowFullPath = 0",
    "SortAfterDrop = 1",
    "OpenPdf = 0",
    "OpenDir = 1",
    "Confirmations = 1",
    "MemoryLoad = 1",
    "ShowSizeCondensed = 1",
    "SortIncludingPath = 0",
    "Preprocessing = 1",
    "DocTitleFromFileName = 0",
    "DeleteLogIfSuccessful = 0",
    "EnableSubFolders = 0",
    "JpgNoRecompression = 0",
};

// The first release's file with the later keys' lines in their places: at the
// end of their groups.
QByteArray WithLaterKeys(const QByteArray& pdfCreationLines, const QByteArray& generalLines) {
    // "[Thumbnail]" opens the group after "PDF creation", so inserting in front of it adds to the
    // end of that group. "General" is the last group, so its new lines simply go at the end of the
    // file.
    QByteArray file = CrlfLines(kFirstReleaseDefaults);
    file.insert(file.indexOf("[Thumbnail]"), pdfCreationLines);
    return file + generalLines;
}

TEST_F(SettingsFileTest, DefaultsAreSavedInTheExactForm) {
    WindowGeometry window;
    // The window has a geometry, yet no X, Y, W or H is expected in the file, because
    // RememberWinPos is 0 in the default record. LastDirectory has no line either: it is empty,
    // although its flag is 1.
    window.current = {20, 30, 640, 480};
    ASSERT_TRUE(SaveSettings(Settings{}, window));
    EXPECT_EQ(ReadFile(m_path),
              WithLaterKeys(CrlfLines({"ApplyOrientation = 1", "TransparencyMode = 3",
                                       "Bookmarks = 0", "ColourProfiles = 1", "KeepSmallerJpeg = 1",
                                       "AllTiffPages = 1", "PageMargin = 0", "Ocr = 0",
                                       "OcrLanguage = eng", "OcrAutoRotate = 1"}),
                            CrlfLines({"NaturalSort = 1"})));
}

TEST_F(SettingsFileTest, LaterKeysAtTheirOldBehaviourOnlyAddTheirOwnLines) {
    // The text recognition keys are not set here and are therefore saved with their defaults.
    Settings settings;
    settings.ApplyOrientation = 0;
    settings.NaturalSort = 0;
    settings.TransparencyMode = 1;
    settings.Bookmarks = 0;
    settings.ColourProfiles = 0;
    settings.KeepSmallerJpeg = 0;
    settings.AllTiffPages = 0;
    settings.PageMargin = 0;
    WindowGeometry window;
    ASSERT_TRUE(SaveSettings(settings, window));
    const QByteArray saved = ReadFile(m_path);
    EXPECT_EQ(saved,
              WithLaterKeys(CrlfLines({"ApplyOrientation = 0", "TransparencyMode = 1",
                                       "Bookmarks = 0", "ColourProfiles = 0", "KeepSmallerJpeg = 0",
                                       "AllTiffPages = 0", "PageMargin = 0", "Ocr = 0",
                                       "OcrLanguage = eng", "OcrAutoRotate = 1"}),
                            CrlfLines({"NaturalSort = 0"})));
    // Each line is taken out together with its CR LF, so what remains can be compared byte for
    // byte with the older file. This also shows that the later keys change neither the order nor
    // the form of the older lines.
    QByteArray withoutThem = saved;
    for (const char* line :
         {"ApplyOrientation = 0\r\n", "TransparencyMode = 1\r\n", "Bookmarks = 0\r\n",
          "ColourProfiles = 0\r\n", "KeepSmallerJpeg = 0\r\n", "AllTiffPages = 0\r\n",
          "PageMargin = 0\r\n", "Ocr = 0\r\n", "OcrLanguage = eng\r\n", "OcrAutoRotate = 1\r\n",
          "NaturalSort = 0\r\n"}) {
        withoutThem.replace(line, "");
    }
    EXPECT_EQ(withoutThem, CrlfLines(kFirstReleaseDefaults));
    // A file of the first release loads them with the defaults of today.
    ASSERT_TRUE(WriteFile(m_path, CrlfLines(kFirstReleaseDefaults)));
    // Keys missing from the file take their defaults, not the values saved earlier in this test:
    // ApplyOrientation comes back as 1, not 0.
    ExpectAllFieldsEqual(LoadSettings(kDisplay), Settings{});
}

TEST_F(SettingsFileTest, ConditionalKeysAreSavedWhenTheirFlagsAreOn) {
    Settings settings;
    // Turned off so that the quality has no line in the file.
    settings.JpgCompression = 0;
    settings.JpgQuality = 3; // not stored without JPEG compression
    settings.SaveAuthor = 1;
    // The line break must be saved as a space, since as it stands it would end the value and leave
    // "Break" as a line of its own.
    settings.DocAuthor = QStringLiteral("Jos\u00E9 Line\nBreak");
    // SaveTitle keeps its default of 0, so the title is left out, while the author is written
    // because SaveAuthor is 1.
    settings.DocTitle = QStringLiteral("not stored");
    settings.RememberWinPos = 1;
    settings.LastDirectory = m_dir.path();
    settings.X = 1; // the window's geometry is stored, not these
    // For a minimised window the bounds it will be restored to are saved, not its current ones.
    // The file therefore gets X = -4, neither the 5 of current nor the 1 in the record. The
    // negative value is written as it is; the position is checked against the display on loading.
    WindowGeometry window;
    window.current = {5, 6, 7, 8};
    window.minimised = true;
    window.restoreBounds = {-4, 50, 900, 700};
    ASSERT_TRUE(SaveSettings(settings, window));
    const QByteArray dir = m_dir.path().toUtf8();
    const QByteArray expected =
        CrlfLines({kStars,
                   "; Configuration file for duzere 1.0.46",
                   "; You should not manually edit this file, unless you know what you are "
                   "doing, but",
                   "; you can safely delete it if you want to restore all settings to factory "
                   "defaults.",
                   kStars,
                   "[PDF creation]",
                   "JpgCompression = 0",
                   "ImageScaling = 100",
                   "ResizeOnlyIfWider = 0",
                   "EnlargeToFit = 0",
                   "PaperOrientation = 1",
                   "PaperFormat = 5",
                   "PdfStartup = 1",
                   "KeepAspect = 1",
                   "DisplayHeader = 0",
                   "HeaderFontSize = 10",
                   "HeaderDisplayWhat = 1",
                   "HeaderDisplayWhere = 1",
                   "HeaderDisplayAlign = 1",
                   "DocAuthor = Jos\xC3\xA9 Line Break",
                   "SaveAuthor = 1",
                   "SaveTitle = 0",
                   "ApplyOrientation = 1",
                   "TransparencyMode = 3",
                   "Bookmarks = 0",
                   "ColourProfiles = 1",
                   "KeepSmallerJpeg = 1",
                   "AllTiffPages = 1",
                   "PageMargin = 0",
                   "Ocr = 0",
                   "OcrLanguage = eng",
                   "OcrAutoRotate = 1",
                   "[Thumbnail]",
                   "ThumbLocked = 1",
                   "ThumbSide = 2",
                   "ThumbSize = 2",
                   "ThumbColor = 1",
                   "[General]",
                   "StayOnTop = 0",
                   "RememberWinPos = 1",
                   "ShowThumbs = 0",
                   "X = -4",
                   "Y = 50",
                   "W = 900",
                   "H = 700",
                   "RememberLastDirectory = 1",
                   "SaveSameDirAsFiles = 0"}) +
        "LastDirectory = " + dir + "\r\n" +
        CrlfLines({"ClearBeforeDrop = 0", "ShowOptions = 1", "ShowFullPath = 0",
                   "SortAfterDrop = 1", "OpenPdf = 0", "OpenDir = 1", "Confirmations = 1",
                   "MemoryLoad = 1", "ShowSizeCondensed = 1", "SortIncludingPath = 0",
                   "Preprocessing = 1", "DocTitleFromFileName = 0", "DeleteLogIfSuccessful = 0",
                   "EnableSubFolders = 0", "JpgNoRecompression = 0", "NaturalSort = 1"});
    // The comparison covers the order too: the author comes before its flag, the geometry follows
    // ShowThumbs, and the last folder follows SaveSameDirAsFiles.
    EXPECT_EQ(ReadFile(m_path), expected);
}

TEST_F(SettingsFileTest, SavedSettingsLoadBackUnchanged) {
    Settings settings;
    int64_t step = 0;
    // Every integer a value of its own inside its range, to catch a key read
    // into the wrong field.
    for (const SettingsKey& key : SettingsKeys()) {
        if (key.integer == nullptr) {
            continue;
        }
        // A missing lower bound is taken as 0, and a missing upper bound as 1000 above the lower
        // one, which gives every key a finite range to pick from.
        const int64_t lower = key.lower == NoBound ? 0 : key.lower;
        const int64_t upper = key.upper == NoBound ? lower + 1000 : key.upper;
        // The step grows by one with each integer key, and the remainder keeps the value in range:
        // for bounds 1 and 10, step 12 gives 1 + 12 % 10 = 3. A key with the range 0 to 1 gets 0
        // or 1 by whether the step is even.
        settings.*key.integer = lower + (step++ % (upper - lower + 1));
    }
    // The loop may have left these flags at 0. They must be on, or the quality, the texts, the
    // geometry and the folder would not survive the round trip.
    settings.JpgCompression = settings.SaveAuthor = settings.SaveTitle = 1;
    settings.RememberWinPos = settings.RememberLastDirectory = 1;
    settings.DocAuthor = QStringLiteral("Author \u0141\u00F3d\u017A");
    // Only the first "=" of a line separates the key from its value; the one in the title has to
    // be kept.
    settings.DocTitle = QStringLiteral("Title = with equals");
    // This must be a folder that exists, since loading drops any other.
    settings.LastDirectory = m_dir.path();
    // The geometry is set by hand because loading checks it: 1000 and 500 lie within 1920 by 1080,
    // and the width of 1234 is above the minimum of 600. A position from the loop could fall off
    // the display and reset all four values.
    settings.X = 1000;
    settings.Y = 500;
    settings.W = 1234;
    settings.H = 987;
    // Saving takes the geometry from its second argument and not from the record, so the record's
    // own values are passed on in that form.
    ASSERT_TRUE(SaveSettings(settings, WindowGeometryOf(settings)));
    ExpectAllFieldsEqual(LoadSettings(kDisplay), settings);
}

TEST_F(SettingsFileTest, MinimisedWithoutRecordedBoundsComesBackAsMinimumSize) {
    Settings settings;
    settings.RememberWinPos = 1;
    WindowGeometry window;
    // These values must not turn up in the file, as they describe the window while it is
    // minimised. No restore bounds are given, so loading ends at position 0, 0 with the size of
    // 600 by 400.
    window.current = {300, 200, 800, 600};
    window.minimised = true;
    ASSERT_TRUE(SaveSettings(settings, window));
    const Settings loaded = LoadSettings(kDisplay);
    EXPECT_EQ(loaded.X, 0);
    EXPECT_EQ(loaded.Y, 0);
    EXPECT_EQ(loaded.W, 600);
    EXPECT_EQ(loaded.H, 400);
}

TEST_F(SettingsFileTest, SaveCreatesTheConfigurationFolder) {
    // Neither "config" nor "duzere" exists yet, so the save has to create both levels before it
    // can write the file.
    const QString nested = m_dir.filePath("config/duzere/duzere.ini");
    SetSettingsFilePath(nested);
    EXPECT_TRUE(SaveSettings(Settings{}, WindowGeometry{}));
    EXPECT_TRUE(QFile::exists(nested));
}

TEST_F(SettingsFileTest, SaveThatCannotCreateTheFileFails) {
    // A plain file stands where the path needs a folder, so the folder cannot be created and the
    // save has to fail with a reason.
    ASSERT_TRUE(WriteFile(m_dir.filePath("plain"), "x"));
    SetSettingsFilePath(m_dir.filePath("plain/duzere.ini"));
    QString error;
    EXPECT_FALSE(SaveSettings(Settings{}, WindowGeometry{}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SettingsFileTest, SaveThatCannotCompleteLeavesTheOldFileWhole) {
    // Short enough to tell at once from a full settings file, and it must come back unchanged
    // after the failed save.
    const QByteArray old = "[General]\r\nOpenPdf = 1\r\n";
    ASSERT_TRUE(WriteFile(m_path, old));
    // The new file is about 1 KiB; the limit stops it part way.
    const ChildResult result =
        RunWithFileSizeLimit(200, [] { return SaveSettings(Settings{}, WindowGeometry{}); });
    EXPECT_EQ(result, ChildResult::Failed);
    EXPECT_EQ(ReadFile(m_path), old);
    // The old file must also be the only entry: a save that fails part way may not leave an
    // unfinished file beside it.
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("duzere.ini")});
}

TEST_F(SettingsFileTest, FilePathCanBeOverriddenAndDefaultsToTheUserFolder) {
    EXPECT_EQ(SettingsFilePath(), m_path);
    // An empty path removes the override and brings back the search for the default place;
    // TearDown can do the same again without harm.
    SetSettingsFilePath({});
    // The test program's folder holds no settings file, so the user's folder is used.
    EXPECT_TRUE(SettingsFilePath().endsWith(QStringLiteral("/duzere/duzere.ini")))
        << SettingsFilePath().toStdString();
}

TEST(DirectoryPathTest, AppendBackslashAddsOneSeparator) {
    // An empty path stays empty: with a separator added it would name the root folder. A path that
    // already ends in a separator gets no second one.
    EXPECT_EQ(AppendBackslash(QString()), QString());
    EXPECT_EQ(AppendBackslash(QStringLiteral("/tmp")), QStringLiteral("/tmp") + QDir::separator());
    EXPECT_EQ(AppendBackslash(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
    EXPECT_TRUE(IsExistingDirectory(QDir::tempPath()));
    // An empty path must not pass as the current folder.
    EXPECT_FALSE(IsExistingDirectory(QString()));
    EXPECT_FALSE(IsExistingDirectory(QStringLiteral("/no/such/folder")));
}

} // namespace
