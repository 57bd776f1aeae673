// Feeds arbitrary bytes to the WebP reader: the header, the pixels of the
// image or of an animation's first frame, and its colour profile, held to the
// rules every decoder's reader keeps (DecoderFuzzCheck.h).

#include "DecoderFuzzCheck.h"
#include "imaging/WebpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzcheck::CheckDecoder(
        "webp_reader_fuzzer",
        {imaging::ReadWebpHeader, imaging::DecodeWebp, imaging::ReadWebpColourProfile}, data, size);
}
