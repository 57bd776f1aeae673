/*
 * Checks the arithmetic that turns an image size and the settings into a place on a PDF page, and
 * the text forms of page sizes and header lines. Two small helpers build the settings, which
 * PlaceImage takes with an image's width and height. A table of worked examples pins exact
 * results; two sweeps over formats, orientations and bands then check the rules between those
 * examples. Sizes are in points and margins in millimetres, with offsets measured from the page's
 * left and top edges. The only state shared between tests is the C locale, which the test that
 * changes it puts back.
 */
#include "buildjob/PageGeometry.h"

#include "Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Fields not named here keep the defaults of Settings. The table relies on that for the margin:
// its rows without WithMargin expect the full page width and height to be usable.
Settings PaperSettings(int64_t format, int64_t orientation, bool header, bool enlarge,
                       bool keepAspect) {
    Settings s;
    s.PaperFormat = format;
    s.PaperOrientation = orientation;
    s.DisplayHeader = header ? 1 : 0;
    s.EnlargeToFit = enlarge ? 1 : 0;
    s.KeepAspect = keepAspect ? 1 : 0;
    return s;
}

// Takes its settings by value and returns the changed copy, so it can wrap a PaperSettings call
// inside a table row.
Settings WithMargin(Settings s, int64_t millimetres) {
    s.PageMargin = millimetres;
    return s;
}

// Orientation 1 writes the two numbers as given and 2 swaps them. The third decimal is rounded,
// not cut: 12345.678 becomes 12345.68, and no thousands separator may appear.
TEST(PageSizeTextTest, WritesTwoDecimalsInOrientationOrder) {
    EXPECT_EQ(MakePageSizeString(1024, 768, 1), "1024.00,768.00");
    EXPECT_EQ(MakePageSizeString(1024, 768, 2), "768.00,1024.00");
    EXPECT_EQ(MakePageSizeString(595.28f, 841.89f, 1), "595.28,841.89");
    EXPECT_EQ(MakePageSizeString(12345.678f, 0.5f, 1), "12345.68,0.50");
}

TEST(PageSizeTextTest, PointWhateverTheCLocale) {
    // A Qt application takes the C library's locale from the environment.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A null result means the locale is not installed, and the current one is then left as it was.
    // The previous name was copied into a string before this call, since setlocale may overwrite
    // the text it returned earlier.
    if (std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
        DUZERE_PREREQUISITE_MISSING("no fr_FR.UTF-8 locale installed");
    }
    const std::string text = MakePageSizeString(595.28f, 841.89f, 1);
    const PageSize size = ParsePageSize("612.50,792.25");
    // The locale belongs to the whole process, so it goes back before anything is compared or
    // another test runs. Both the writing and the reading have to happen above this line to be
    // tested under the French locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "595.28,841.89");
    EXPECT_EQ(size.width, 612.5f);
    EXPECT_EQ(size.height, 792.25f);
}

// Reading does not fail: a field that is absent or not a number counts as 0, spaces before a
// number are skipped, and fields after the second are ignored. So "300" gives 300 by 0, and
// "abc,12" still gives its height of 12.
TEST(PageSizeTextTest, ReadsTheFirstTwoFields) {
    struct Case {
        const char* text;
        float width;
        float height;
    };
    const Case cases[] = {
        {"595.28,841.89", 595.28f, 841.89f},
        {"612.00,1008.00", 612.0f, 1008.0f},
        {"1,2,3", 1.0f, 2.0f},
        {" 10, 20", 10.0f, 20.0f},
        {"", 0.0f, 0.0f},
        {"abc,12", 0.0f, 12.0f},
        {"300", 300.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PageSize size = ParsePageSize(c.text);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

// Exact comparison works because the two-decimal text must parse to the same float as the literal;
// a tolerance would hide a loss on the way.
TEST(PageSizeTextTest, PaperFormatsReadBackAsTheirSizes) {
    const PageSize a3 = ParsePageSize(PaperFormatText(2));
    EXPECT_EQ(a3.width, 841.89f);
    EXPECT_EQ(a3.height, 1190.55f);
    EXPECT_EQ(PaperFormatText(3), "612.00,792.00");
    EXPECT_EQ(PaperFormatText(kPaperless), "");
}

// One row of input and expected output. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores. The usable height is what margins and
// header bands leave, while left and top still count from the page's edges.
struct PlacementCase {
    const char* name;
    Settings settings;
    float imageWidth;
    float imageHeight;
    float pageWidth;
    float usableHeight;
    float drawWidth;
    float drawHeight;
    float left;
    float top;
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PlacesTheImage) {
    const PlacementCase& c = GetParam();
    const std::optional<PagePlacement> p = PlaceImage(c.settings, c.imageWidth, c.imageHeight);
    // Stops the test here when there is no placement, since the lines below dereference it.
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p->paperless);
    // On paper the orientation override stays at -1; only Paperless pages carry one.
    EXPECT_EQ(p->addPageOrientation, -1);
    EXPECT_EQ(p->addPageFormat, "");
    EXPECT_FLOAT_EQ(p->pageWidth, c.pageWidth);
    EXPECT_FLOAT_EQ(p->usableHeight, c.usableHeight);
    EXPECT_FLOAT_EQ(p->drawWidth, c.drawWidth);
    EXPECT_FLOAT_EQ(p->drawHeight, c.drawHeight);
    EXPECT_FLOAT_EQ(p->left, c.left);
    EXPECT_FLOAT_EQ(p->top, c.top);
}

// 10 mm in points, and the usable height of A4 portrait with the two bands.
constexpr float kBand = 28.346457f;
// Two bands of 28.346457 take 56.692914 off 841.89, which leaves about 785.197.
constexpr float kA4Usable = 841.89f - 2 * kBand;

// Columns follow PlacementCase: settings, image size, page width, usable height, drawn size, left,
// top. WideReducedToPageWidth, for instance, scales by 595.28 / 2000 = 0.29764, so 1000 becomes
// 297.64 high, and top is (841.89 - 297.64) / 2 = 272.125. Rows with bands or margins are written
// as expressions in kBand, one kBand being 10 mm.
const PlacementCase kPlacements[] = {
    {"TrueSize", PaperSettings(1, 1, false, false, true), 400, 300, 595.28f, 841.89f, 400, 300,
     97.64f, 270.945f},
    {"WideReducedToPageWidth", PaperSettings(1, 1, false, false, true), 2000, 1000, 595.28f,
     841.89f, 595.28f, 297.64f, 0, 272.125f},
    {"TallReducedToPageHeight", PaperSettings(1, 1, false, false, true), 1000, 2000, 595.28f,
     841.89f, 420.945f, 841.89f, 87.1675f, 0},
    {"LandscapeSwapsThePage", PaperSettings(1, 2, false, false, true), 400, 300, 841.89f, 595.28f,
     400, 300, 220.945f, 147.64f},
    {"UnknownOrientationIsLandscape", PaperSettings(1, 0, false, false, true), 400, 300, 841.89f,
     595.28f, 400, 300, 220.945f, 147.64f},
    // A true-size image is centred on the usable height below the top band,
    // which puts it where it would be without the bands.
    {"HeaderTrueSize", PaperSettings(1, 1, true, false, true), 400, 300, 595.28f, kA4Usable, 400,
     300, 97.64f, 270.945f},
    {"HeaderTallStartsBelowTheBand", PaperSettings(1, 1, true, false, true), 1000, 2000, 595.28f,
     kA4Usable, 392.5985f, kA4Usable, 101.34075f, kBand},
    {"StretchIgnoresTheAspect", PaperSettings(1, 1, true, true, false), 100, 100, 595.28f,
     kA4Usable, 595.28f, kA4Usable, 0, kBand},
    {"EnlargeKeepingTheAspect", PaperSettings(1, 1, false, true, true), 100, 50, 595.28f, 841.89f,
     595.28f, 297.64f, 0, 272.125f},
    // KeepAspect only matters when enlarging.
    {"ReduceAlwaysKeepsTheAspect", PaperSettings(1, 1, false, false, false), 2000, 1000, 595.28f,
     841.89f, 595.28f, 297.64f, 0, 272.125f},
    // Exactly as wide as the page does not count as smaller; the fit gives the
    // same size.
    {"ExactPageWidth", PaperSettings(3, 1, false, false, true), 612, 400, 612, 792, 612, 400, 0,
     196},
    {"A3LandscapeWide", PaperSettings(2, 2, false, false, true), 2000, 1000, 1190.55f, 841.89f,
     1190.55f, 595.275f, 0, 123.3075f},
    {"LegalTall", PaperSettings(4, 1, false, false, true), 1000, 3000, 612, 1008, 336, 1008, 138,
     0},
    // The fitted width comes out a unit in the last place above 612; it is
    // the page width, not an internal error.
    {"RoundingAboveThePageWidth", PaperSettings(3, 1, false, false, true), 1241, 1606, 612, 792,
     612, 792, 0, 0},
    {"RoundingAboveThePageWidthWithHeader", PaperSettings(2, 1, true, false, true), 13936, 18769,
     841.89f, 1190.55f - 2 * kBand, 841.89f, 1190.55f - 2 * kBand, 0, kBand},
    // A margin leaves a small image where it was: centred on the page.
    {"MarginTrueSize", WithMargin(PaperSettings(1, 1, false, false, true), 10), 400, 300, 595.28f,
     841.89f - 2 * kBand, 400, 300, 97.64f, 270.945f},
    {"MarginWideReducedToTheMargins", WithMargin(PaperSettings(1, 1, false, false, true), 10), 2000,
     1000, 595.28f, 841.89f - 2 * kBand, 595.28f - 2 * kBand, (595.28f - 2 * kBand) / 2, kBand,
     kBand + (841.89f - 2 * kBand - (595.28f - 2 * kBand) / 2) / 2},
    {"MarginTallOnLandscape", WithMargin(PaperSettings(1, 2, false, false, true), 50), 1000, 2000,
     841.89f, 595.28f - 10 * kBand, (595.28f - 10 * kBand) / 2, 595.28f - 10 * kBand,
     5 * kBand + (841.89f - 10 * kBand - (595.28f - 10 * kBand) / 2) / 2, 5 * kBand},
    // The header bands come off inside the margins.
    {"MarginHeaderStretch", WithMargin(PaperSettings(1, 1, true, true, false), 10), 100, 100,
     595.28f, 841.89f - 4 * kBand, 595.28f - 2 * kBand, 841.89f - 4 * kBand, kBand, 2 * kBand},
    {"MarginHeaderEnlarged", WithMargin(PaperSettings(1, 1, true, true, true), 50), 100, 50,
     595.28f, 841.89f - 12 * kBand, 595.28f - 10 * kBand, (595.28f - 10 * kBand) / 2, 5 * kBand,
     6 * kBand + (841.89f - 12 * kBand - (595.28f - 10 * kBand) / 2) / 2},
};

// These run as Examples/PlacementTest, apart from the plain PlacementTest cases below, so a test
// filter has to name both.
INSTANTIATE_TEST_SUITE_P(Examples, PlacementTest, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PaperlessPlacementTest, ThePageIsTheImage) {
    for (const int64_t orientation : {1, 2}) {
        SCOPED_TRACE(orientation);
        // The header and the margin reserve nothing on a Paperless page.
        const std::optional<PagePlacement> p = PlaceImage(
            WithMargin(PaperSettings(kPaperless, orientation, true, true, false), 50), 1024, 768);
        ASSERT_TRUE(p.has_value());
        EXPECT_TRUE(p->paperless);
        EXPECT_EQ(p->addPageOrientation, orientation);
        // Orientation 2 swaps only this text. The page and drawing sizes below stay 1024 by 768
        // for both orientations.
        EXPECT_EQ(p->addPageFormat, orientation == 1 ? "1024.00,768.00" : "768.00,1024.00");
        EXPECT_EQ(p->pageWidth, 1024);
        EXPECT_EQ(p->pageHeight, 768);
        EXPECT_EQ(p->usableWidth, 1024);
        EXPECT_EQ(p->usableHeight, 768);
        EXPECT_EQ(p->margin, 0);
        EXPECT_EQ(p->drawWidth, 1024);
        EXPECT_EQ(p->drawHeight, 768);
        EXPECT_EQ(p->left, 0);
        EXPECT_EQ(p->top, 0);
    }
}

// Enlarging is on, so even the smallest size goes through the fit. The bounds have no tolerance:
// one unit in the last place too wide is a failure.
TEST(PlacementTest, FittedImagesStayOnThePage) {
    // Image sizes close to the aspect ratio of each page, where the float
    // quotients are most likely to overshoot.
    for (int64_t format = 1; format <= 4; ++format) {
        for (const int64_t orientation : {1, 2}) {
            for (const bool header : {false, true}) {
                const Settings s = PaperSettings(format, orientation, header, true, true);
                // On paper the page width and usable height do not depend on the image, so a 1 by
                // 1 image is enough to learn them.
                const PagePlacement page = *PlaceImage(s, 1, 1);
                for (int width = 100; width <= 6000; width += 7) {
                    // The height at which an image of this width fills the area exactly. On A4
                    // portrait without bands, width 100 gives 100 * 841.89 / 595.28 = 141.4, so
                    // heights 140, 141 and 142 are tried, on both sides of the switch between
                    // fitting by width and by height.
                    const float height = std::round(width * page.usableHeight / page.pageWidth);
                    for (const float h : {height - 1, height, height + 1}) {
                        const auto p = PlaceImage(s, static_cast<float>(width), h);
                        ASSERT_TRUE(p.has_value()) << format << " " << width << "x" << h;
                        ASSERT_LE(p->drawWidth, p->pageWidth) << width << "x" << h;
                        ASSERT_LE(p->drawHeight, p->usableHeight) << width << "x" << h;
                        ASSERT_GE(p->left, 0) << width << "x" << h;
                    }
                }
            }
        }
    }
}

// Every paper page, fitting and header choice with no, a small and the
// largest margin: the image lies inside the margins (and the bands), centred
// between them, at true size when it fits there and not enlarged, else
// stretched to the whole area or touching it with its proportions.
TEST(PlacementTest, TheImageFitsAndIsCentredInsideTheMargins) {
    // Wide, tall and borderline shapes, so that both sides limit the fit somewhere. 538 by 60 only
    // just fits A4 portrait with a 10 mm margin, where 595.28 - 56.69 leaves 538.59.
    const float images[][2] = {{200, 150}, {150, 200}, {4000, 3000}, {3000, 4000},
                               {520, 100}, {100, 700}, {538, 60}};
    constexpr float kSlack = 1e-3f;
    for (int64_t format = 1; format <= 4; ++format) {
        for (const int64_t orientation : {1, 2}) {
            // The casts give the braced list a single element type, without which the loop could
            // not deduce it.
            for (const int64_t margin : {int64_t(0), int64_t(10), kMaxPageMargin}) {
                for (const bool header : {false, true}) {
                    for (const bool enlarge : {false, true}) {
                        for (const bool keepAspect : {false, true}) {
                            const Settings s = WithMargin(
                                PaperSettings(format, orientation, header, enlarge, keepAspect),
                                margin);
                            // Millimetres to points: kBand stands for 10 mm, so a margin of 10
                            // gives 28.346.
                            const float m = float(margin) * kBand / 10;
                            const float band = header ? kBand : 0;
                            for (const auto& [width, height] : images) {
                                SCOPED_TRACE(testing::Message()
                                             << "format " << format << " orientation "
                                             << orientation << " margin " << margin << " header "
                                             << header << " enlarge " << enlarge << " keep "
                                             << keepAspect << " " << width << "x" << height);
                                const std::optional<PagePlacement> p = PlaceImage(s, width, height);
                                ASSERT_TRUE(p.has_value());
                                const float innerWidth = p->pageWidth - 2 * m;
                                const float innerHeight = p->pageHeight - 2 * m - 2 * band;
                                EXPECT_NEAR(p->usableWidth, innerWidth, kSlack);
                                EXPECT_NEAR(p->usableHeight, innerHeight, kSlack);
                                // The gaps on the far sides are worked out from the page size, so
                                // comparing them with left and top checks the centring without
                                // repeating its formula. It holds because margins and bands are
                                // equal on opposite sides.
                                const float right = p->pageWidth - p->left - p->drawWidth;
                                const float bottom = p->pageHeight - p->top - p->drawHeight;
                                EXPECT_GE(p->left, m - kSlack);
                                EXPECT_GE(right, m - kSlack);
                                EXPECT_GE(p->top, m + band - kSlack);
                                EXPECT_GE(bottom, m + band - kSlack);
                                EXPECT_NEAR(p->left, right, kSlack);
                                EXPECT_NEAR(p->top, bottom, kSlack);
                                // Strictly smaller on both sides. An image exactly as large as the
                                // area goes to the fit, which leaves its size unchanged.
                                const bool fits = width < innerWidth && height < innerHeight;
                                if (fits && !enlarge) {
                                    EXPECT_EQ(p->drawWidth, width);
                                    EXPECT_EQ(p->drawHeight, height);
                                } else if (enlarge && !keepAspect) {
                                    EXPECT_NEAR(p->drawWidth, innerWidth, kSlack);
                                    EXPECT_NEAR(p->drawHeight, innerHeight, kSlack);
                                } else {
                                    // Reached when enlarging with the aspect kept, and by any
                                    // image too large when not enlarging, whatever keepAspect
                                    // says. The tolerance grows with the ratio, being one
                                    // ten-thousandth of it.
                                    EXPECT_NEAR(p->drawWidth / p->drawHeight, width / height,
                                                1e-4f * width / height);
                                    // One side must fill the area, or the image was reduced too
                                    // far. 4000 by 3000 on A4 portrait without margin or bands
                                    // becomes 595.28 by 446.46 and touches by width.
                                    EXPECT_TRUE(std::abs(p->drawWidth - innerWidth) < kSlack ||
                                                std::abs(p->drawHeight - innerHeight) < kSlack);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// An empty result stands for a size that cannot be scaled. NaN needs its own case because each
// ordered comparison with it is false, so a check for width <= 0 alone would let it through.
TEST(PlacementTest, RefusesAnImageWithoutSize) {
    const Settings s = PaperSettings(1, 1, false, true, true);
    EXPECT_FALSE(PlaceImage(s, 0, 0).has_value());
    EXPECT_FALSE(PlaceImage(s, 100, 0).has_value());
    EXPECT_FALSE(PlaceImage(s, -5, 100).has_value());
    EXPECT_FALSE(PlaceImage(s, std::numeric_limits<float>::infinity(), 100).has_value());
    EXPECT_FALSE(PlaceImage(s, std::numeric_limits<float>::quiet_NaN(), 100).has_value());
}

// 1 selects the name and 2 the path; other values give no text. QString compares null and empty as
// equal, so either would pass here.
TEST(HeaderLineTextTest, NameOrPathOrNothing) {
    const QString name = QStringLiteral("photo.jpg");
    const QString path = QStringLiteral("/home/u/photo.jpg");
    EXPECT_EQ(HeaderLineText(1, name, path), name);
    EXPECT_EQ(HeaderLineText(2, name, path), path);
    EXPECT_EQ(HeaderLineText(0, name, path), QString());
    EXPECT_EQ(HeaderLineText(3, name, path), QString());
}

} // namespace
