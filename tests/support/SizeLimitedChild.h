#pragma once

// A full disk, simulated: the tests run as root, whom a read-only folder would
// not stop, so the write runs in a child process whose files may not grow
// beyond a limit.

#include <cstdint>
#include <functional>
#include <ostream>

namespace testsupport {

enum class ChildResult { Succeeded, Failed, Abnormal };

void PrintTo(ChildResult result, std::ostream* out);

// Runs `action` in a child process whose files may grow to `limit` bytes at
// most. Succeeded or Failed is what the action returned; Abnormal means the
// child did not end normally (a crash, a signal) or could not start.
ChildResult RunWithFileSizeLimit(uint64_t limit, const std::function<bool()>& action);

} // namespace testsupport
