#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// Given by the run under a decimal-comma locale, which shows nothing unless
// that locale is in force.
constexpr const char* kRequireDecimalComma = "--require-decimal-comma";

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
        if (locale == nullptr) {
            std::fprintf(stderr, "The locale of the environment is not installed (locale -a lists "
                                 "those that are; scripts/install-deps.sh makes fr_FR.UTF-8).\n");
            return 1;
        }
        if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
            std::fprintf(stderr, "The locale %s has no decimal comma.\n", locale);
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
