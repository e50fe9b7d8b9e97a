#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Property lists hand-made to hurt a parser: deep, self-referring, expanding,
// lying about sizes.
namespace kit::testing {

inline std::string bigEndian(uint64_t number, int width)
{
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes += static_cast<char>((number >> shift) & 0xff);
    return bytes;
}

// A binary property list from encoded objects, with four-byte offsets and
// references; object 0 is the top.
inline std::string binaryPlist(const std::vector<std::string>& objects)
{
    std::string bytes = "bplist00";
    std::string offsets;
    for (const auto& object : objects) {
        offsets += bigEndian(bytes.size(), 4);
        bytes += object;
    }
    const std::size_t table = bytes.size();
    bytes += offsets;
    bytes += std::string(6, '\0') + '\x04' + '\x04';
    bytes += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return bytes;
}

// An array of references (up to 14).
inline std::string arrayOf(const std::vector<uint32_t>& references)
{
    std::string object(1, static_cast<char>(0xa0 | references.size()));
    for (uint32_t reference : references)
        object += bigEndian(reference, 4);
    return object;
}

// Arrays nested `depth` deep around one true.
inline std::string nestedBinary(int depth)
{
    std::vector<std::string> objects;
    for (int i = 0; i < depth; ++i)
        objects.push_back(arrayOf({static_cast<uint32_t>(i + 1)}));
    objects.push_back("\x09");
    return binaryPlist(objects);
}

inline std::string nestedXML(int depth)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    xml += "<true/>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

// A binary list whose every level refers twice to the next: 2^levels objects
// once expanded.
inline std::string expandingBinary(uint32_t levels)
{
    std::vector<std::string> objects;
    for (uint32_t i = 0; i < levels; ++i)
        objects.push_back(arrayOf({i + 1, i + 1}));
    objects.push_back("\x09");
    return binaryPlist(objects);
}

}  // namespace kit::testing
