#pragma once

// What a test needs from the machine beyond the build: outside tools, a
// locale. One reaction everywhere when it is missing: a visible skip on a
// developer's machine, a failure when the environment variable CI is set, since
// CI installs everything (scripts/install-deps.sh) and a skip there would hide
// a broken set-up.

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// True when the environment variable CI is set and not empty.
bool RunningUnderCi();

} // namespace testsupport

// Skips the current test with the message, or fails it under CI. Use it in a
// test body or SetUp(), as GTEST_SKIP().
#define DUZERE_PREREQUISITE_MISSING(message)                                                       \
    do {                                                                                           \
        const std::string duzereMissing_ = (message);                                              \
        if (::testsupport::RunningUnderCi()) {                                                     \
            GTEST_FAIL() << duzereMissing_ << " (CI is set, so this fails instead of skipping)";   \
        } else {                                                                                   \
            GTEST_SKIP() << duzereMissing_;                                                        \
        }                                                                                          \
    } while (false)
