#include "pdfwriter/ImageFileStructure.h"

#include "PngFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testsupport::Bytes;

namespace {

// The CRC-32 one bit at a time, the way the format defines it.
uint32_t BitwiseCrc32(const uint8_t* bytes, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
    return c ^ 0xFFFFFFFFu;
}

TEST(ImageFileStructureTest, PngCrc32) {
    const std::string check = "123456789";
    EXPECT_EQ(imagefile::PngCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
              0xCBF43926u);
    EXPECT_EQ(imagefile::PngCrc32(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
    EXPECT_EQ(imagefile::PngCrc32(nullptr, 0), 0u);
    // Eight bytes go at a time and the rest one by one: every length and
    // starting point against the bitwise sum.
    Bytes bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 151 + 7);
    }
    for (size_t start = 0; start < 8; ++start) {
        for (size_t size = 0; start + size <= bytes.size(); ++size) {
            EXPECT_EQ(imagefile::PngCrc32(bytes.data() + start, size),
                      BitwiseCrc32(bytes.data() + start, size))
                << start << " " << size;
        }
    }
}

TEST(ImageFileStructureTest, PngHeaderFields) {
    const Bytes png = testsupport::MakePngOfChunks(0x01020304, 0x7FFFFFFF, 16, 3, {});
    const std::optional<imagefile::PngHeader> header = imagefile::ReadPngHeader(png.data(), 33);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 0x01020304u);
    EXPECT_EQ(header->height, 0x7FFFFFFFu);
    EXPECT_EQ(header->bitDepth, 16);
    EXPECT_EQ(header->colourType, 3);

    Bytes laterFields(png.begin(), png.begin() + 33);
    laterFields[26] = 1;
    laterFields[27] = 2;
    laterFields[28] = 3;
    const std::optional<imagefile::PngHeader> later =
        imagefile::ReadPngHeader(laterFields.data(), laterFields.size());
    ASSERT_TRUE(later);
    EXPECT_EQ(later->compression, 1);
    EXPECT_EQ(later->filter, 2);
    EXPECT_EQ(later->interlace, 3);

    Bytes longHeader = png;
    longHeader[11] = 14;
    Bytes otherType = png;
    otherType[12] = 'i';
    EXPECT_FALSE(imagefile::ReadPngHeader(png.data(), 32));
    EXPECT_FALSE(imagefile::ReadPngHeader(longHeader.data(), longHeader.size()));
    EXPECT_FALSE(imagefile::ReadPngHeader(otherType.data(), otherType.size()));
    EXPECT_FALSE(imagefile::ReadPngHeader(nullptr, 0));
}

// What each walk takes of the same data: the PDF writer's stops at IEND by
// its type, the others want IEND whole, and only the checked walk reads the
// checksums.
TEST(ImageFileStructureTest, PngChunkWalksByTheirBounds) {
    const Bytes whole = testsupport::MakePngOfChunks(2, 1, 8, 2, {{"IDAT", {1, 2, 3}}});
    ASSERT_EQ(whole.size(), 60u); // signature 8, IHDR 25, IDAT 15, IEND 12
    auto cut = [&](size_t keep) { return Bytes(whole.begin(), whole.begin() + keep); };
    Bytes wrongChecksum = whole;
    wrongChecksum[47] ^= 1; // the IDAT checksum's last byte
    Bytes longEnd = whole;
    longEnd[50] = 1; // IEND claims 256 bytes of data
    Bytes longIdat = whole;
    longIdat[36] = 0x40; // IDAT claims 64 bytes

    const struct {
        const char* name;
        Bytes png;
        bool data;
        bool whole;
        bool checksums;
    } cases[] = {
        {"whole", whole, true, true, true},
        {"IEND without its checksum", cut(56), true, false, false},
        {"IEND's checksum cut", cut(58), true, false, false},
        {"IEND's type cut", cut(54), false, false, false},
        {"IEND with data past the end", longEnd, true, false, false},
        {"IDAT's checksum wrong", wrongChecksum, true, true, false},
        {"IDAT past the end", longIdat, false, false, false},
        {"IDAT's checksum cut off", cut(44), false, false, false},
        {"IDAT's data cut", cut(43), false, false, false},
        {"nothing after the signature", cut(8), false, false, false},
    };
    for (const auto& c : cases) {
        std::string seen;
        auto visit = [&](const imagefile::PngChunk& chunk) {
            seen += std::string(chunk.type()) + " ";
            return true;
        };
        const uint8_t* png = c.png.data();
        EXPECT_EQ(
            imagefile::WalkPngChunks(png, c.png.size(), 8, imagefile::PngChunkBounds::Data, visit),
            c.data)
            << c.name;
        EXPECT_EQ(
            imagefile::WalkPngChunks(png, c.png.size(), 8, imagefile::PngChunkBounds::Whole, visit),
            c.whole)
            << c.name;
        EXPECT_EQ(imagefile::WalkPngChunksWithChecksums(png, c.png.size(), 8, visit), c.checksums)
            << c.name;
        if (c.checksums) {
            EXPECT_EQ(seen, "IHDR IDAT IEND IHDR IDAT IEND IHDR IDAT IEND ") << c.name;
        }
    }

    // A visit that stops, and a header that cannot be read, end the walk.
    EXPECT_FALSE(imagefile::WalkPngChunks(
        whole.data(), whole.size(), 8, imagefile::PngChunkBounds::Whole,
        [](const imagefile::PngChunk& chunk) { return chunk.type() != "IDAT"; }));
    EXPECT_FALSE(imagefile::WalkPngChunkHeaders(
        whole.size(), 8, imagefile::PngChunkBounds::Whole,
        [&](uint64_t offset, uint8_t* header) {
            std::memcpy(header, whole.data() + offset, imagefile::kPngChunkHeader);
            return offset < 33; // the read after the header chunk fails
        },
        [](const imagefile::PngChunk&) { return true; }));
}

} // namespace
