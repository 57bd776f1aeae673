// Feeds arbitrary words to the writer's text layer, as text recognition hands
// it what it read in a hostile picture: any bytes as text (invalid UTF-8,
// controls, characters beyond the BMP) and any boxes (NaN, infinite, huge,
// negative). Each word is a record of a flag byte (bit 0: the last of its
// line), four floats as their bytes, a length byte and that many bytes of
// text. The layer must take what it can and leave out the rest, and the page
// must save.

#include "pdfwriter/PdfWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// More words than a page holds would only make a run slow.
constexpr size_t kMostWords = 4096;

std::vector<PdfWord> WordsOf(const uint8_t* data, size_t size) {
    std::vector<PdfWord> words;
    size_t at = 0;
    while (at + 18 <= size && words.size() < kMostWords) {
        PdfWord word;
        word.endsLine = (data[at] & 1) != 0;
        float box[4];
        std::memcpy(box, data + at + 1, sizeof box);
        word.left = box[0];
        word.top = box[1];
        word.width = box[2];
        word.height = box[3];
        const size_t length = data[at + 17];
        at += 18;
        const size_t taken = length < size - at ? length : size - at;
        word.text.assign(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/dev/shm/duzere-fuzz-words-" + std::to_string(::getpid()) + ".pdf";
    const std::vector<PdfWord> words = WordsOf(data, size);
    // In points and in millimetres, whose scale moves every number.
    for (int unit : {PDF_UNIT_POINT, PDF_UNIT_MILLIMETRE}) {
        pdf_Reset();
        pdf_Create(1, "", unit);
        pdf_AddPage(1, "200,100");
        if (pdf_AddWordLayer(words) != 0 || pdf_Save(path) != 0) {
            std::fprintf(stderr, "word_layer_fuzzer: %s\n", pdf_GetErrorMessage().c_str());
            std::abort();
        }
    }
    std::remove(path.c_str());
    pdf_Reset();
    return 0;
}
