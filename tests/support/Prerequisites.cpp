/*
 * Tells from one environment variable whether the tests run under CI.
 */
#include "Prerequisites.h"

#include <cstdlib>

namespace testsupport {

bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

} // namespace testsupport
