/*
 * Reads a file in binary mode, so no byte is translated; an empty file gives an empty string, not
 * none.
 */
#include "platform/foundation/FileContents.h"

#include <fstream>
#include <iterator>

namespace kit {

std::optional<std::string> contentsOfFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return contents;
}

}  // namespace kit
