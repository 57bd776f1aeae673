/*
 * Joins fixture names onto the DUZERE_TEST_DATA_DIR folder, without checking that the file exists.
 */
#include "TestData.h"

namespace testsupport {

std::string TestDataPath(const std::string& relative) {
    return std::string(DUZERE_TEST_DATA_DIR) + "/" + relative;
}

std::string ImagingFixture(const std::string& name) {
    return TestDataPath("imaging/" + name);
}

} // namespace testsupport
