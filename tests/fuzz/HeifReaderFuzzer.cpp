// Feeds arbitrary bytes to the HEIC, HEIF and AVIF reader: the header, the
// primary image's pixels and its colour profile, held to the rules every
// decoder's reader keeps (DecoderFuzzCheck.h).

#include "DecoderFuzzCheck.h"
#include "imaging/HeifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzcheck::CheckDecoder(
        "heif_reader_fuzzer",
        {imaging::ReadHeifHeader, imaging::DecodeHeif, imaging::ReadHeifColourProfile}, data, size);
}
