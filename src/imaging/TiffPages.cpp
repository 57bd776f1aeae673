#include "imaging/TiffPages.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace imaging {

namespace {

constexpr qint64 kTiffHeaderSize = 8;
constexpr qint64 kEntrySize = 12;

// Reads the numbers of the file in its own byte order by absolute offsets,
// failing past its end. The device's position is put back on destruction.
class TiffFile {
  public:
    explicit TiffFile(QIODevice& device)
        : m_device(device), m_size(device.size()), m_start(device.pos()) {}
    ~TiffFile() { m_device.seek(m_start); }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    qint64 size() const { return m_size; }
    bool bigEndian() const { return m_bigEndian; }

    // The byte order and version of the header: 42 for a TIFF, 43 for a big
    // TIFF, 0 for neither.
    unsigned readHeader() {
        uchar b[4];
        if (!read(0, b, 4) || (b[0] != b[1]) || (b[0] != 'I' && b[0] != 'M')) {
            return 0;
        }
        m_bigEndian = b[0] == 'M';
        const unsigned version =
            m_bigEndian ? qFromBigEndian<quint16>(b + 2) : qFromLittleEndian<quint16>(b + 2);
        return version == 42 || version == 43 ? version : 0;
    }
    bool u16(qint64 at, unsigned& value) {
        uchar b[2];
        if (!read(at, b, 2)) {
            return false;
        }
        value = m_bigEndian ? qFromBigEndian<quint16>(b) : qFromLittleEndian<quint16>(b);
        return true;
    }
    bool u32(qint64 at, quint32& value) {
        uchar b[4];
        if (!read(at, b, 4)) {
            return false;
        }
        value = m_bigEndian ? qFromBigEndian<quint32>(b) : qFromLittleEndian<quint32>(b);
        return true;
    }

  private:
    // Through a block read ahead: the directories of most files lie close
    // together, and a walk to a late page would else cost two reads of the
    // device for every page before it.
    bool read(qint64 at, uchar* data, qint64 length) {
        if (at < 0 || at > m_size - length) {
            return false;
        }
        if (at < m_blockStart || at + length > m_blockStart + m_block.size()) {
            m_block.resize(qsizetype(std::min(kBlockSize, m_size - at)));
            if (!m_device.seek(at) ||
                m_device.read(m_block.data(), m_block.size()) != m_block.size()) {
                m_block.clear();
                m_blockStart = -1;
                return false;
            }
            m_blockStart = at;
        }
        std::memcpy(data, m_block.constData() + (at - m_blockStart), size_t(length));
        return true;
    }

    static constexpr qint64 kBlockSize = 4096;
    QIODevice& m_device;
    qint64 m_size;
    qint64 m_start;
    bool m_bigEndian = false;
    QByteArray m_block;
    qint64 m_blockStart = -1;
};

// Where a directory and its link to the next one lie.
struct Directory {
    qint64 offset = 0;
    qint64 linkAt = 0;
    quint32 next = 0;
};

// The directories a walk went through, to find a link back to one of them.
// Most files link forwards only, which rules a loop out without a set.
class VisitedDirectories {
  public:
    void add(quint32 offset) {
        if (m_forwards) {
            m_inOrder.push_back(offset);
        } else {
            m_set.insert(offset);
        }
    }
    bool contains(quint32 offset) {
        if (m_forwards && (m_inOrder.empty() || offset > m_inOrder.back())) {
            return false;
        }
        if (m_forwards) {
            m_forwards = false;
            m_set.insert(m_inOrder.begin(), m_inOrder.end());
            m_inOrder = {};
        }
        return m_set.count(offset) != 0;
    }

  private:
    bool m_forwards = true;
    std::vector<quint32> m_inOrder;
    std::unordered_set<quint32> m_set;
};

// Walks the directories of a TIFF (version 42), calling visit(index,
// directory) for each whole one until it returns false.
template <typename Visit> TiffPages WalkDirectories(TiffFile& tiff, Visit&& visit) {
    TiffPages pages;
    quint32 offset = 0;
    if (!tiff.u32(4, offset)) {
        pages.end = TiffPagesEnd::Broken;
        return pages;
    }
    VisitedDirectories visited;
    for (;;) {
        unsigned entries = 0;
        Directory directory;
        directory.offset = offset;
        if (offset < kTiffHeaderSize || !tiff.u16(offset, entries)) {
            pages.end = TiffPagesEnd::Broken;
            return pages;
        }
        directory.linkAt = qint64(offset) + 2 + kEntrySize * qint64(entries);
        if (!tiff.u32(directory.linkAt, directory.next)) {
            pages.end = TiffPagesEnd::Broken;
            return pages;
        }
        visited.add(offset);
        ++pages.count;
        if (!visit(pages.count - 1, directory) || directory.next == 0) {
            return pages;
        }
        if (pages.count == kMostTiffPages) {
            pages.end = TiffPagesEnd::Capped;
            return pages;
        }
        if (visited.contains(directory.next)) {
            pages.end = TiffPagesEnd::Looped;
            return pages;
        }
        offset = directory.next;
    }
}

// The file with its header pointing at one directory and that directory's link
// to the next one cleared: a one-page TIFF of that page.
class TiffPageView : public QIODevice {
  public:
    TiffPageView(QIODevice& source, const Directory& directory, bool bigEndian)
        : m_source(source), m_linkAt(directory.linkAt) {
        const auto offset = static_cast<quint32>(directory.offset);
        if (bigEndian) {
            qToBigEndian(offset, m_firstOffset);
        } else {
            qToLittleEndian(offset, m_firstOffset);
        }
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_source.size(); }
    bool seek(qint64 pos) override {
        if (pos < 0 || !QIODevice::seek(pos)) {
            return false;
        }
        m_at = pos;
        return true;
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 length = std::min(maxSize, size() - m_at);
        if (length <= 0) {
            return 0;
        }
        if (!m_source.seek(m_at)) {
            return -1;
        }
        const qint64 got = m_source.read(data, length);
        if (got <= 0) {
            return got;
        }
        patch(data, got, 4, m_firstOffset, 4);
        static constexpr uchar noLink[4] = {0, 0, 0, 0};
        patch(data, got, m_linkAt, noLink, 4);
        m_at += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    // Puts the bytes of replacement that fall within the data read at m_at.
    void patch(char* data, qint64 length, qint64 at, const uchar* replacement, qint64 count) const {
        const qint64 from = std::max(at, m_at);
        const qint64 to = std::min(at + count, m_at + length);
        for (qint64 i = from; i < to; ++i) {
            data[i - m_at] = static_cast<char>(replacement[i - at]);
        }
    }

    QIODevice& m_source;
    qint64 m_linkAt;
    uchar m_firstOffset[4] = {};
    qint64 m_at = 0;
};

} // namespace

TiffPages CountTiffPages(QIODevice& device) {
    if (device.isSequential()) {
        return {1, TiffPagesEnd::Whole};
    }
    TiffFile tiff(device);
    switch (tiff.readHeader()) {
    case 42:
        return WalkDirectories(tiff, [](int, const Directory&) { return true; });
    case 43:
        return {1, TiffPagesEnd::Whole}; // a big TIFF: its first page alone
    default:
        return {0, TiffPagesEnd::Broken};
    }
}

std::unique_ptr<QIODevice> OpenTiffPage(QIODevice& device, int page) {
    if (device.isSequential() || page < 0 || page >= kMostTiffPages) {
        return nullptr;
    }
    std::unique_ptr<QIODevice> view;
    {
        TiffFile tiff(device);
        if (tiff.readHeader() != 42) {
            return nullptr;
        }
        WalkDirectories(tiff, [&](int index, const Directory& directory) {
            if (index < page) {
                return true;
            }
            view = std::make_unique<TiffPageView>(device, directory, tiff.bigEndian());
            return false;
        });
    }
    if (view && !view->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        view.reset();
    }
    return view;
}

QString TiffPagesNote(const TiffPages& pages) {
    switch (pages.end) {
    case TiffPagesEnd::Whole:
        break;
    case TiffPagesEnd::Capped:
        return QStringLiteral("more than %1 pages, the first %1 are read").arg(kMostTiffPages);
    case TiffPagesEnd::Looped:
        return QStringLiteral("the links of its pages loop after page %1, %1 are read")
            .arg(pages.count);
    case TiffPagesEnd::Broken:
        return QStringLiteral("the pages after page %1 cannot be found, %1 are read")
            .arg(pages.count);
    }
    return {};
}

} // namespace imaging
