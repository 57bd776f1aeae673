/*
 * Reads and writes whole files in binary mode, so that no line ending is translated, and lists
 * folders. Failed reads and writes are recorded with ADD_FAILURE, which lets the test run on, so
 * callers still get a return value to handle.
 */
#include "FileContents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path.string() << ": " << std::strerror(errno);
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is buffered, so a late failure, such as a full disk, shows in the check
    // below.
    out.close();
    if (!out) {
        ADD_FAILURE() << "cannot write " << path.string() << ": " << std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
