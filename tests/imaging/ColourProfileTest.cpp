/*
 * Checks that the colour profile embedded in a JPEG, PNG or TIFF is found byte for byte, that
 * plain sRGB counts as no profile, and that a broken one is dropped with an exact reason. Small
 * image files are built in memory: helpers wrap a profile as APP2 segments, an iCCP chunk or a
 * TIFF tag and splice it into a picture. The tables of cases pass through Find, which returns
 * profile, component count and problem text together. The last test reads the same kind of bytes
 * through a file on disk instead. The ICC profiles come from a directory on the machine, so the
 * tests need them installed there.
 */
#include "FileContents.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"

#include "imaging/ColourProfile.h"

#include <QByteArray>
#include <QColorSpace>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace testsupport;

// The profiles files embed: found in each format, and the broken ones left out
// with the reason the build log gives.

namespace {

// The trailing slash matters, as Profile appends the file name directly.
const std::string kProfiles = "/usr/share/color/icc/ghostscript/";

Bytes Profile(const std::string& name) {
    const std::string bytes = ReadFile(kProfiles + name);
    return Bytes(bytes.begin(), bytes.end());
}

// Overwrites four bytes in place, highest first, so 0x10000000 becomes 10 00 00 00. ICC header and
// tag table numbers are big-endian. The caller must keep at + 4 within the bytes.
void PutBigEndian32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    }
}

Bytes Segment(uint8_t marker, const Bytes& payload) {
    // A JPEG segment's length counts its own two bytes but not the marker. It must fit 16 bits, so
    // a payload can hold at most 65533 bytes.
    const size_t length = payload.size() + 2;
    // Sized at once: GCC 12 at -O3 takes a small vector's growth for an
    // overflow (-Warray-bounds).
    Bytes segment(4 + payload.size());
    segment[0] = 0xFF;
    segment[1] = marker;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    std::copy(payload.begin(), payload.end(), segment.begin() + 4);
    return segment;
}

// One APP2 segment of a profile split into count parts.
Bytes ProfilePart(const Bytes& profile, int sequence, int count) {
    // Rounded up, so that count parts always cover the profile: 10 bytes in 3 parts give 4, 4 and
    // 2.
    const size_t size = (profile.size() + size_t(count) - 1) / size_t(count);
    // Sequence 0, used for a broken case, wraps to a huge offset that is cut to the profile's end,
    // so that part carries no profile bytes.
    const size_t from = std::min(profile.size(), size * size_t(sequence - 1));
    const size_t to = std::min(profile.size(), from + size);
    // The identifier with its closing zero, then the part's number from 1 and the number of parts:
    // 14 bytes before the profile data.
    Bytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    payload.push_back(uint8_t(sequence));
    payload.push_back(uint8_t(count));
    payload.insert(payload.end(), profile.begin() + std::ptrdiff_t(from),
                   profile.begin() + std::ptrdiff_t(to));
    return Segment(0xE2, payload);
}

// An 8 x 8 RGB JPEG with the segments right after its SOI.
Bytes JpegWith(const std::vector<Bytes>& segments) {
    const Bytes jpeg = MakeJpeg(Pixels{8, 8, 3, Bytes(8 * 8 * 3, 120)}, 90);
    // The first two bytes are the SOI marker; the rest of the JPEG follows the added segments.
    // With no segments the picture comes out unchanged, which serves as the untagged case.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& segment : segments) {
        out.insert(out.end(), segment.begin(), segment.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A profile compressed as an iCCP chunk holds it.
Bytes IccpChunk(const Bytes& profile, bool damaged = false) {
    QByteArray compressed =
        qCompress(reinterpret_cast<const uchar*>(profile.data()), qsizetype(profile.size()));
    // qCompress puts the size in front of the zlib stream.
    compressed.remove(0, 4);
    if (damaged) {
        // Half a zlib stream never reaches its end, so inflating it must fail although the chunk
        // itself is well formed.
        compressed.truncate(compressed.size() / 2);
    }
    // The profile's name "icc", its closing zero, and compression method 0, which is zlib.
    Bytes data = {'i', 'c', 'c', 0, 0};
    data.insert(data.end(), compressed.begin(), compressed.end());
    return PngChunk("iCCP", data);
}

// Colour type 2 is RGB and 0 is grey, which sets the samples per pixel to 3 or 1. An iCCP chunk
// has to stand before the image data, hence the place right after IHDR. An empty chunk leaves the
// PNG as it was.
Bytes PngWith(const Bytes& chunk, int colourType = 2) {
    Pixels pixels{4, 4, colourType == 0 ? 1 : 3, Bytes(4 * 4 * (colourType == 0 ? 1 : 3), 90)};
    const Bytes png = MakePng(pixels, PngOptions{colourType, {}, 8192, false});
    // After the signature and IHDR (8 + 25 bytes).
    Bytes out(png.size() + chunk.size());
    const auto afterHeader = std::copy(png.begin(), png.begin() + 33, out.begin());
    // The inner copy returns the position after the chunk, where the outer one continues with the
    // rest of the PNG.
    std::copy(png.begin() + 33, png.end(), std::copy(chunk.begin(), chunk.end(), afterHeader));
    return out;
}

// A little-endian TIFF of one directory: photometric interpretation, and tag
// 34675 with `declared` bytes of which those of profile follow the directory.
Bytes TiffWith(const Bytes& profile, uint16_t photometric = 2, uint32_t declared = 0) {
    const auto u16 = [](Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto u32 = [&u16](Bytes& b, uint32_t v) {
        u16(b, uint16_t(v));
        u16(b, uint16_t(v >> 16));
    };
    // Little-endian mark, the number 42, and the offset 8 of the directory, which starts right
    // after this header.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    u16(tiff, 2);
    u16(tiff, 262);
    // Type 3 is a 16-bit number. Written as 32 bits in little-endian order, its value lands in the
    // first two bytes of the field, as TIFF wants it.
    u16(tiff, 3);
    u32(tiff, 1);
    u32(tiff, photometric);
    u16(tiff, 34675);
    u16(tiff, 7);
    // A declared size of 0 stands for the true one; any other lets the tag claim more bytes than
    // the file holds.
    u32(tiff, declared != 0 ? declared : uint32_t(profile.size()));
    // Where the profile starts: header 8, entry count 2, two entries of 12 and the next-directory
    // offset 4, so byte 38. Another entry would move it.
    u32(tiff, 8 + 2 + 2 * 12 + 4);
    u32(tiff, 0);
    tiff.insert(tiff.end(), profile.begin(), profile.end());
    return tiff;
}

imaging::ColourProfileFinding Find(const Bytes& file) {
    return imaging::ColourProfileOfFileBytes(file.data(), file.size());
}

TEST(ColourProfileTest, FoundInEachFormatAsEmbedded) {
    const Bytes romm = Profile("rommrgb.icc");
    const Bytes grey = Profile("sgray.icc");
    const Bytes cmyk = Profile("default_cmyk.icc");
    // An empty profile would leave the cases with nothing to compare.
    ASSERT_FALSE(romm.empty());
    const struct {
        const char* name;
        Bytes file;
        Bytes profile;
        int components;
    } cases[] = {
        {"JPEG, one segment", JpegWith({ProfilePart(romm, 1, 1)}), romm, 3},
        {"JPEG, three segments out of order, others between",
         JpegWith({ProfilePart(romm, 2, 3), Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0}),
                   ProfilePart(romm, 3, 3), Segment(0xE2, {'M', 'P', 'F', 0}),
                   ProfilePart(romm, 1, 3)}),
         romm, 3},
        {"PNG iCCP", PngWith(IccpChunk(romm)), romm, 3},
        {"PNG iCCP of a grey image", PngWith(IccpChunk(grey), 0), grey, 1},
        {"TIFF tag", TiffWith(romm), romm, 3},
        {"TIFF of inks", TiffWith(cmyk, 5), cmyk, 4},
    };
    for (const auto& c : cases) {
        const imaging::ColourProfileFinding found = Find(c.file);
        EXPECT_EQ(found.problem, "") << c.name;
        EXPECT_EQ(found.profile, c.profile) << c.name;
        EXPECT_EQ(found.components, c.components) << c.name;
    }
}

// Both the profile and the problem must be empty: having no profile, or one that is just sRGB, is
// not an error to report. The sRGB cases cover both ways of storing the curve.
TEST(ColourProfileTest, NoneWhereNoneIsOrItIsPlainSrgb) {
    const QByteArray qtSrgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    const Bytes qtProfile(qtSrgb.begin(), qtSrgb.end());
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"untagged JPEG", JpegWith({})},
        {"APP2 of another kind", JpegWith({Segment(0xE2, {'M', 'P', 'F', 0})})},
        {"untagged PNG", PngWith({})},
        {"sRGB of a table curve", JpegWith({ProfilePart(Profile("srgb.icc"), 1, 1)})},
        {"sRGB of a parametric curve", PngWith(IccpChunk(qtProfile))},
        {"not an image", Bytes(100, 'x')},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        const imaging::ColourProfileFinding found = Find(c.file);
        EXPECT_TRUE(found.profile.empty()) << c.name;
        EXPECT_EQ(found.problem, "") << c.name;
    }
    // A wide-gamut profile is no sRGB one, whatever it says of itself.
    EXPECT_FALSE(imaging::IsSrgbProfile(Profile("rommrgb.icc")));
    EXPECT_FALSE(imaging::IsSrgbProfile(Profile("a98.icc")));
}

TEST(ColourProfileTest, BrokenProfilesAreLeftOutWithTheirReason) {
    const Bytes romm = Profile("rommrgb.icc");
    // The header still states the full size, 16 bytes more than are left. The padded copy below is
    // the opposite, 4 bytes longer than its header says.
    Bytes shortened(romm.begin(), romm.end() - 16);
    Bytes padded = romm;
    padded.insert(padded.end(), 4, 0);
    Bytes notIcc = romm;
    // Offset 36 holds the signature "acsp", which every ICC profile carries.
    notIcc[36] = 'x';
    Bytes tooManyTags = romm;
    // The tag count follows the 128-byte header, and each tag takes 12 bytes, so this count needs
    // far more than the profile has.
    PutBigEndian32(tooManyTags, 128, 0x10000000);
    Bytes tagOutside = romm;
    // The first tag's entry starts at 132 with its signature; its data offset is at 136. Data
    // starting two bytes before the end runs past it.
    PutBigEndian32(tagOutside, 128 + 4 + 4, uint32_t(romm.size()) - 2);
    Bytes link = romm;
    // Bytes 12 to 15 name the profile's class; "link" marks a device link, which joins devices
    // rather than describing an image's colours.
    std::copy_n("link", 4, link.begin() + 12);
    // Zeros compress to a small chunk, so the limit has to be held against the inflated size.
    const Bytes huge(5 * 1024 * 1024, 0);
    // Too large for one segment.
    const Bytes cmyk = Profile("default_cmyk.icc");
    // A segment has room for 65535 - 2 - 14 = 65519 profile bytes. These bounds make sure that the
    // CMYK profile needs three parts and that each third fits its segment's 16-bit length.
    ASSERT_GT(cmyk.size(), 2 * 65519u);
    ASSERT_LT(cmyk.size(), 3 * 65519u);
    const std::string prefix = "the colour profile is left out: ";
    const struct {
        const char* name;
        Bytes file;
        std::string problem;
    } cases[] = {
        {"a part missing", JpegWith({ProfilePart(romm, 1, 3), ProfilePart(romm, 3, 3)}),
         "its parts are missing or repeated"},
        {"a part twice",
         JpegWith({ProfilePart(romm, 1, 2), ProfilePart(romm, 1, 2), ProfilePart(romm, 2, 2)}),
         "its parts are missing or repeated"},
        {"part number 0", JpegWith({ProfilePart(romm, 0, 1)}), "its parts are missing or repeated"},
        {"cut short", JpegWith({ProfilePart(shortened, 1, 1)}), "it is cut short"},
        {"header shorter than 128 bytes", TiffWith(Bytes(romm.begin(), romm.begin() + 100)),
         "it is cut short"},
        {"size not its header's", PngWith(IccpChunk(padded)), "its size does not match its header"},
        {"no acsp", TiffWith(notIcc), "it is not an ICC profile"},
        {"tag count beyond the profile", TiffWith(tooManyTags), "it is not an ICC profile"},
        {"tag beyond the profile", TiffWith(tagOutside), "it is not an ICC profile"},
        {"a device link", TiffWith(link), "it is not a profile of an image's colours"},
        {"TIFF tag larger than 4 MB", TiffWith(romm, 2, 5 * 1024 * 1024), "it is larger than 4 MB"},
        {"TIFF tag past the file's end", TiffWith(romm, 2, uint32_t(romm.size()) + 1),
         "it is cut short"},
        {"iCCP inflating beyond 4 MB", PngWith(IccpChunk(huge)), "it is larger than 4 MB"},
        {"iCCP that does not inflate", PngWith(IccpChunk(romm, true)), "it cannot be unpacked"},
        {"grey profile of an RGB PNG", PngWith(IccpChunk(Profile("sgray.icc"))),
         "it is for 1 colour component, the image has 3"},
        {"CMYK profile of an RGB JPEG",
         JpegWith({ProfilePart(cmyk, 1, 3), ProfilePart(cmyk, 2, 3), ProfilePart(cmyk, 3, 3)}),
         "it is for 4 colour components, the image has 3"},
        {"Lab profile", TiffWith(Profile("lab.icc")), "its colours are neither grey, RGB nor CMYK"},
    };
    for (const auto& c : cases) {
        const imaging::ColourProfileFinding found = Find(c.file);
        EXPECT_TRUE(found.profile.empty()) << c.name;
        // The texts are compared whole, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(found.problem, prefix + c.problem) << c.name;
    }
}

TEST(ColourProfileTest, FileIsReadAsItsBytesAre) {
    // The parts are stored in reverse, so reading by path must also put them in order.
    const Bytes file = JpegWith(
        {ProfilePart(Profile("rommrgb.icc"), 2, 2), ProfilePart(Profile("rommrgb.icc"), 1, 2)});
    // The process id keeps test processes running at the same time from sharing a file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("duzere-colour-" + std::to_string(::getpid()) + ".jpg");
    ASSERT_TRUE(WriteFile(path, std::string(file.begin(), file.end())));
    const imaging::ColourProfileFinding found = imaging::ReadColourProfile(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(found.profile, Profile("rommrgb.icc"));
    // The file has been removed by now, so this checks that a path that cannot be opened gives no
    // profile.
    EXPECT_TRUE(imaging::ReadColourProfile(path.string()).profile.empty());
}

} // namespace
