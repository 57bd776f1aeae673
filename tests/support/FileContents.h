#pragma once

// Whole files in and out, for tests that compare what was written byte for
// byte. A file that cannot be read or written fails the current test, naming
// the file and the reason, so that an empty result never passes for an empty
// file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

std::string ReadFile(const std::filesystem::path& path);
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);
// The names in the folder, hidden ones included, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

} // namespace testsupport
