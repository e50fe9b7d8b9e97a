#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kit {

// The whole file as bytes; none when it cannot be opened or a read fails. Any thread.
std::optional<std::string> contentsOfFile(const std::filesystem::path& file);

}  // namespace kit
