#include "Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// Given by the run under a decimal-comma locale, which shows nothing unless
// that locale is in force.
constexpr const char* kRequireDecimalComma = "--require-decimal-comma";
// The exit status that ctest counts as a skip (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool requireDecimalComma = false;
    for (int i = 1; i < argc; ++i) {
        requireDecimalComma =
            requireDecimalComma || std::strcmp(argv[i], kRequireDecimalComma) == 0;
    }
    // Take the locale of the environment, as a program does, so that a run
    // under a decimal-comma locale shows whether numbers follow it.
    const char* locale = std::setlocale(LC_ALL, "");
    if (requireDecimalComma) {
        const char* missing = nullptr;
        if (locale == nullptr) {
            missing = "The locale of the environment is not installed (locale -a lists those that "
                      "are; scripts/install-deps.sh makes fr_FR.UTF-8)";
        } else if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
            missing = "The locale of the environment has no decimal comma";
        }
        if (missing != nullptr) {
            // As for a missing PDF reader: a visible skip, but a failure under CI,
            // which installs the locale.
            if (testsupport::RunningUnderCi()) {
                std::fprintf(stderr, "%s (CI is set, so this fails instead of skipping).\n",
                             missing);
                return 1;
            }
            std::fprintf(stderr, "%s: skipped.\n", missing);
            return kSkipped;
        }
    }
    return RUN_ALL_TESTS();
}
