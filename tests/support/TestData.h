#pragma once

// Paths of the committed fixtures under tests/data.

#include <string>

namespace testsupport {

std::string TestDataPath(const std::string& relative);
// A fixture of tests/data/imaging, written by its make-fixtures.sh.
std::string ImagingFixture(const std::string& name);

} // namespace testsupport
