// Feeds arbitrary bytes to the colour profile reader, as a whole image file
// (JPEG segments reassembled, PNG's iCCP inflated, a TIFF directory walked) and
// as a profile whose header is checked. A profile kept has passed the check,
// fits the limit and has 1, 3 or 4 components; one left out says why.

#include "imaging/ColourProfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "colour_profile_fuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const imaging::ColourProfileFinding found = imaging::ColourProfileOfFileBytes(data, size);
    if (!found.profile.empty()) {
        int components = 0;
        if (!found.problem.empty() || found.profile.size() > imaging::kColourProfileLimit ||
            !imaging::ColourProfileProblem(found.profile, 0, components).empty() ||
            components != found.components) {
            Fail("a profile kept that does not pass the check");
        }
    } else if (found.components != 0) {
        Fail("components without a profile");
    }
    const std::vector<uint8_t> profile(data, data + size);
    int components = 0;
    if (imaging::ColourProfileProblem(profile, 0, components).empty() && components != 1 &&
        components != 3 && components != 4) {
        Fail("a profile passed of other components than 1, 3 or 4");
    }
    imaging::IsSrgbProfile(profile);
    return 0;
}
