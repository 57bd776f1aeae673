#include "buildjob/PagePlan.h"

#include "E2eFixtures.h"
#include "QtFileContents.h"
#include "TestData.h"
#include "buildjob/PagePreparation.h"
#include "filelist/FileProbe.h"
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

// What the drop found of a file unchanged since stands for its header and
// its walk: the plan and the page are those made from the file itself.
TEST(PagePlan, WhatTheDropFoundMakesThePageTheFileMakes) {
    for (const QString& path : Fixtures()) {
        FileItem item;
        item.path = path;
        const imaging::CheckedImageFile checked = ProbeFile(item, 250, true, false).item.checked;
        for (const OptionSet& set : kOptionSets) {
            SCOPED_TRACE(std::string(set.name) + ": " + path.toStdString());
            const PagePlan fresh = PlanPageOfFile(path, set.options);
            const PagePlan planned = PlanPageOfFile(path, checked, set.options);
            EXPECT_EQ(int(planned.route), int(fresh.route));
            EXPECT_EQ(planned.cost.bytes, fresh.cost.bytes);
            EXPECT_EQ(std::make_pair(planned.pageWidth, planned.pageHeight),
                      std::make_pair(fresh.pageWidth, fresh.pageHeight));

            const PreparedPage expected = PreparePageImage(path, set.options);
            const PreparedPage page = PreparePageImage(path, checked, set.options);
            EXPECT_EQ(int(page.outcome), int(expected.outcome));
            EXPECT_EQ(int(page.route), int(expected.route));
            EXPECT_EQ(page.kind, expected.kind);
            EXPECT_EQ(page.colour, expected.colour);
            EXPECT_EQ(page.invertedInks, expected.invertedInks);
            EXPECT_EQ(page.rgbComponents, expected.rgbComponents);
            EXPECT_EQ(page.orientation, expected.orientation);
            EXPECT_EQ(std::make_pair(page.width, page.height),
                      std::make_pair(expected.width, expected.height));
            EXPECT_EQ(std::make_pair(page.dataWidth, page.dataHeight),
                      std::make_pair(expected.dataWidth, expected.dataHeight));
            EXPECT_EQ(page.dataInFile(), expected.dataInFile());
            EXPECT_EQ(page.sourceSize, expected.sourceSize);
            EXPECT_TRUE(page.data == expected.data);
            EXPECT_TRUE(page.softMask == expected.softMask);
            EXPECT_EQ(page.logNote, expected.logNote);
        }
    }
}

} // namespace
