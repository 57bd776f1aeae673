#pragma once

// The pages of a TIFF file: its image directories, linked one to the next. The
// walk over the links reads a few bytes per directory and stops at a bounded
// count, at a link that leads back to a directory already seen, and at one
// that leads outside the file, so that no file can make it run long or hold
// much. A page other than the first is read through a view of the file in
// which it is the first and only directory, so that the readers and checks
// of a one-page file serve every page.

#include <QIODevice>
#include <cstdint>
#include <memory>

namespace imaging {

// The most pages read of one file; the pages after them are left out.
inline constexpr int kMostTiffPages = 10000;

enum class TiffPagesEnd {
    Whole,  // the last directory links to none
    Capped, // more directories follow the first kMostTiffPages
    Looped, // a link leads back to a directory already counted
    Broken, // a link or a directory lies outside the file
};

struct TiffPages {
    int count = 0; // whole directories found, 1 for a big TIFF (not walked)
    TiffPagesEnd end = TiffPagesEnd::Whole;
};

// Walks the directories of the TIFF on device (random access); the device is
// left where it was. A count of 0 means no readable first directory.
TiffPages CountTiffPages(QIODevice& device);

// The page (0 for the first) of the TIFF on device as a one-page TIFF: a
// read-only device that shows the file with its header pointing at that
// page's directory and that directory linking to none. Null when the page
// cannot be reached. The device must outlive the view.
std::unique_ptr<QIODevice> OpenTiffPage(QIODevice& device, int page);

// The text of the log's note on a walk that did not end with its last
// directory; empty for a whole one.
QString TiffPagesNote(const TiffPages& pages);

} // namespace imaging
