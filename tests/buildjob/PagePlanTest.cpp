#include "buildjob/PagePlan.h"

#include "E2eFixtures.h"
#include "QtFileContents.h"
#include "TestData.h"
#include "buildjob/PagePreparation.h"
#include "imaging/PngPassThrough.h"

#include <QString>
#include <gtest/gtest.h>

#include <set>

// The plan made from a file's header alone, as the queue makes it to order
// the work, must be the route the preparation then takes, with the page size
// it lays out: for every kind of file and every way a page is made.

using namespace testsupport;

namespace {

struct OptionSet {
    const char* name;
    PageImageOptions options;
};

PageImageOptions With(void (*change)(PageImageOptions&)) {
    PageImageOptions options;
    options.jpegPassThroughByFile = true;
    change(options);
    return options;
}

const OptionSet kOptionSets[] = {
    {"re-encoded", With([](PageImageOptions&) {})},
    {"passed through", With([](PageImageOptions& o) { o.jpegPassThrough = true; })},
    {"lossless", With([](PageImageOptions& o) { o.jpegCompression = false; })},
    {"scaled", With([](PageImageOptions& o) { o.imageScaling = 50; })},
    {"scaled lossless", With([](PageImageOptions& o) {
         o.imageScaling = 50;
         o.jpegCompression = false;
     })},
    {"upright", With([](PageImageOptions& o) { o.applyOrientation = true; })},
    {"upright passed through", With([](PageImageOptions& o) {
         o.applyOrientation = true;
         o.jpegPassThrough = true;
     })},
    {"upright lossless", With([](PageImageOptions& o) {
         o.applyOrientation = true;
         o.jpegCompression = false;
     })},
    {"on white", With([](PageImageOptions& o) { o.transparencyMode = 2; })},
    {"alpha kept lossless", With([](PageImageOptions& o) {
         o.transparencyMode = 3;
         o.jpegCompression = false;
     })},
};

QStringList Fixtures() {
    QStringList files;
    for (const char* name :
         {"quad.jpg", "quad.png", "quad.bmp", "quad.gif", "quad.tif", "cmyk.jpg", "grey.jpg",
          "arith.jpg", "orientation-6.jpg", "orientation-3.jpg", "alpha.png", "alpha-palette.png",
          "alpha.gif", "wide.png", "not-an-image.txt"}) {
        files << E2eFixture(QString::fromLatin1(name));
    }
    for (const char* name :
         {"jpeg-progressive.jpg", "png-rgb8.png", "png-palette.png", "png-interlaced.png",
          "png-grey16.png", "png-rgba8.png", "png-greyalpha.png", "tiff-tiled.tif"}) {
        files << QString::fromStdString(ImagingFixture(name));
    }
    return files;
}

TEST(PagePlan, TheRouteAndSizeOfThePlanAreThoseOfThePreparation) {
    std::set<PageRoute> routesSeen;
    for (const OptionSet& set : kOptionSets) {
        for (const QString& path : Fixtures()) {
            SCOPED_TRACE(std::string(set.name) + ": " + path.toStdString());
            const PagePlan plan = PlanPageOfFile(path, set.options);
            const PreparedPage page = PreparePageImage(path, set.options);
            routesSeen.insert(page.route);
            // The one way the file can overrule its header: a PNG whose
            // header allows its pixels as stored, and whose chunks (a
            // transparency chunk, say) rule that out.
            if (plan.route == PageRoute::PngAsStored && page.route != plan.route) {
                EXPECT_EQ(int(page.route), int(PageRoute::RedrawnLossless));
                const QByteArray bytes = ReadFile(path);
                EXPECT_EQ(imaging::PngPassThroughColourOf(
                              std::vector<uint8_t>(bytes.begin(), bytes.end())),
                          imaging::PngPassThroughColour::None);
            } else {
                EXPECT_EQ(int(page.route), int(plan.route));
            }
            if (page.outcome != PreparedOutcome::Ready) {
                continue;
            }
            EXPECT_GT(plan.cost.bytes, 0);
            EXPECT_EQ(page.width, float(plan.pageWidth));
            EXPECT_EQ(page.height, float(plan.pageHeight));
        }
    }
    // The table reaches every route a readable file can take, but the one of
    // images beyond the pixel limit (tested with the queue's huge claims).
    for (const PageRoute route :
         {PageRoute::Unplanned, PageRoute::JpegAsStored, PageRoute::PngAsStored,
          PageRoute::JpegRowByRow, PageRoute::JpegScaledRowByRow, PageRoute::Redrawn,
          PageRoute::RedrawnLossless}) {
        EXPECT_TRUE(routesSeen.count(route)) << int(route);
    }
}

} // namespace
