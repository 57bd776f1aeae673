#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    // Take the locale of the environment, as a program does, so that a run
    // under a decimal-comma locale shows whether numbers follow it.
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
