// Feeds arbitrary bytes to the settings reader as a hand-edited or damaged
// duzere.ini: every value must come out within its range.

#include "settings/SettingsFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Settings settings = ParseSettings(bytes, QSize(1920, 1080));
    // Two of the ranges, as a check that clamping always happened.
    if (settings.JpgQuality < 1 || settings.JpgQuality > 10 || settings.W < 600) {
        std::abort();
    }
    return 0;
}
