/*
 * Converts property lists between files, XML text, libplist trees and Value. Reading runs in
 * stages: the file is loaded under a size limit, the bytes are checked for shape, libplist parses
 * them, and the finished tree is checked before the caller gets it. Writing XML checks the tree
 * first, as the caller may have built it node by node. The two Value conversions recurse under a
 * depth limit; turning a node into a Value gives null for what it cannot represent, while building
 * a node fails with the path of the offending member.
 */
#include "platform/foundation/Plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlistShape.h"

namespace kit {
namespace {

// Property lists here are preferences and bundle metadata; anything bigger is not one of ours, and
// libplist takes a 32-bit length anyway.
constexpr std::size_t maximumFileSize = 64 * 1024 * 1024;
constexpr int maximumDepth = PlistShape::maximumDepth;
// libplist counts dates from 2001-01-01; Value dates count from 1970-01-01.
constexpr double referenceDateOffset = 978307200.0;

// For the key strings libplist allocates and hands over. The XML buffer in toXML goes back through
// plist_to_xml_free instead.
struct FreeMemory {
    void operator()(char* pointer) const { std::free(pointer); }
};

Result<std::string> readFile(const std::filesystem::path& file)
{
    using Failure = Result<std::string>;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Failure::failure(fmt::format("cannot open {}: {}", file.string(), std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Asks the open descriptor rather than the path, so the file examined is the one read even if
    // the name is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Failure::failure(fmt::format("cannot read {}: {}", file.string(), std::strerror(errno)));
    // A FIFO or device would block or never end; a directory cannot be read at all.
    if (!S_ISREG(info.st_mode))
        return Failure::failure(fmt::format("{} is not a regular file", file.string()));
    if (static_cast<std::size_t>(info.st_size) > maximumFileSize)
        return Failure::failure(fmt::format("{} is too large ({} bytes)", file.string(), info.st_size));

    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Failure::failure(fmt::format("cannot read {}: {}", file.string(), std::strerror(errno)));
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The file may have grown since fstat, so the limit is applied to what was really read; at
        // most one buffer beyond it is held.
        if (bytes.size() > maximumFileSize)
            return Failure::failure(fmt::format("{} is too large", file.string()));
    }
    return bytes;
}

// Calls `visit` with each key and item of a dictionary, in libplist's order.
template <typename Visit>
void forEachItem(plist_t dictionary, Visit visit)
{
    // The iterator and each key are freed here, while the items stay with the dictionary. A
    // visitor that wants to keep the key must copy it.
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    std::unique_ptr<void, decltype(&std::free)> ownedIterator(iterator, &std::free);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dictionary, iterator, &key, &item);
        std::unique_ptr<char, FreeMemory> ownedKey(key);
        if (!key)
            return;
        visit(key, item);
    }
}

// libplist writes text up to its first NUL, so that is what a string holds once saved.
std::string textBeforeNul(std::string_view text)
{
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos)
        return std::string(text);
    log::warn("Plist: a string holding a NUL character is read up to it");
    return std::string(text.substr(0, nul));
}

// Used when building nodes: libplist takes these texts as C strings, so the part after a NUL would
// be lost without notice.
Status refuseNul(std::string_view text, const std::string& where)
{
    if (text.find('\0') != std::string_view::npos)
        return Status::failure(fmt::format("{} holds a NUL character, which a property list cannot hold", where));
    return Done{};
}

// Recursion is bounded by depth, with the starting node at 0. A null node, one too deep or one of
// no known type reads as null, and the rest of the tree is still converted.
Value toValueAt(plist_t node, int depth)
{
    if (!node)
        return nullptr;
    if (depth > maximumDepth) {
        log::warn("Plist: nesting deeper than {} levels read as null", maximumDepth);
        return nullptr;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return flag != 0;
    }
    case PLIST_UINT: {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // The bits are read as signed, the reverse of the cast in fromValueAt:
        // 18446744073709551615 reads back as -1.
        return static_cast<int64_t>(bits);
    }
    case PLIST_UID: {
        // As the XML form writes it, and reads it back.
        uint64_t bits = 0;
        plist_get_uid_val(node, &bits);
        return Value{{"CF$UID", static_cast<int64_t>(bits)}};
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return number;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text) {
            // Keys have no direct pointer accessor in libplist 2.2.
            char* copied = nullptr;
            plist_get_key_val(node, &copied);
            std::unique_ptr<char, FreeMemory> owned(copied);
            return copied ? std::string(copied) : std::string();
        }
        return textBeforeNul(std::string_view(text, static_cast<std::size_t>(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* first = reinterpret_cast<const uint8_t*>(bytes);
        std::vector<uint8_t> binary;
        // Without a pointer there is nothing to copy, and the binary value stays empty.
        if (first)
            binary.assign(first, first + length);
        return Value::binary(std::move(binary));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        // A date of 86400 seconds becomes 978307200 + 86400 = 978393600. The result is a plain
        // number, which fromValueAt would write as a real.
        plist_get_date_val(node, &seconds, &microseconds);
        // Whole seconds, as the XML form holds them.
        return referenceDateOffset + seconds;
    }
    case PLIST_ARRAY: {
        Value array = Value::array();
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            array.push_back(toValueAt(plist_array_get_item(node, i), depth + 1));
        return array;
    }
    case PLIST_DICT: {
        Value dictionary = Value::object();
        // If a tree that has not been through checkTree repeats a key, the later item replaces the
        // earlier.
        forEachItem(node, [&](const char* key, plist_t item) { dictionary[key] = toValueAt(item, depth + 1); });
        return dictionary;
    }
    case PLIST_NONE:
        break;
    }
    return nullptr;
}

// libplist writes recursively: a tree built node by node (not parsed, not made from a Value) is
// measured first, with a stack of our own. A dictionary may not hold a key twice: libplist's lookup and
// its walk over the items would disagree on its value. (Parsers take duplicates as they come.)
Status checkTree(plist_t root)
{
    struct Pending {
        plist_t node;
        int depth;
    };
    // The root counts as level 1 and must not be null. A dictionary with three strings counts as
    // four objects, since keys are not counted.
    std::vector<Pending> pending{{root, 1}};
    std::size_t objects = 0;
    std::unordered_set<std::string> keys;
    while (!pending.empty()) {
        const plist_t node = pending.back().node;
        const int depth = pending.back().depth;
        pending.pop_back();
        if (depth > maximumDepth)
            return Status::failure(fmt::format("property list nested deeper than {} levels", maximumDepth));
        if (++objects > PlistShape::maximumObjects)
            return Status::failure(fmt::format("property list holds more than {} objects", PlistShape::maximumObjects));
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.push_back({plist_array_get_item(node, i), depth + 1});
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            // One set serves all dictionaries, so it is emptied for each; the same key in two
            // dictionaries is no repeat.
            keys.clear();
            std::optional<std::string> repeated;
            forEachItem(node, [&](const char* key, plist_t item) {
                // The walk cannot be stopped from here, so the first repeated key is remembered
                // and reported after it.
                if (!keys.insert(key).second && !repeated)
                    repeated = key;
                pending.push_back({item, depth + 1});
            });
            if (repeated)
                return Status::failure(fmt::format("property list dictionary holds the key \"{}\" twice",
                                                   repeated->substr(0, 64)));
        }
    }
    return Done{};
}

// The where text grows with the recursion so that a failure names its place: the third element of
// member "items" is "value.items[2]". The first failure ends the conversion, and the containers
// built so far are freed with what they hold.
Result<PlistNode> fromValueAt(const Value& value, const std::string& where, int depth)
{
    using Failure = Result<PlistNode>;
    if (depth > maximumDepth)
        return Failure::failure(fmt::format("{} is nested deeper than {} levels", where, maximumDepth));
    switch (value.type()) {
    case Value::value_t::null:
        return Failure::failure(fmt::format("{} is null, which a property list cannot hold", where));
    case Value::value_t::boolean:
        return PlistNode(plist_new_bool(value.get<bool>() ? 1 : 0));
    case Value::value_t::number_integer:
        // A negative number goes in as its two's complement bits: -1 becomes 18446744073709551615,
        // which toValueAt turns back into -1.
        return PlistNode(plist_new_uint(static_cast<uint64_t>(value.get<int64_t>())));
    case Value::value_t::number_unsigned:
        return PlistNode(plist_new_uint(value.get<uint64_t>()));
    case Value::value_t::number_float:
        return PlistNode(plist_new_real(value.get<double>()));
    case Value::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        if (auto refused = refuseNul(text, where); !refused)
            return Failure::failure(refused.error());
        return PlistNode(plist_new_string(text.c_str()));
    }
    case Value::value_t::binary: {
        const auto& bytes = value.get_binary();
        return PlistNode(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case Value::value_t::array: {
        PlistNode array(plist_new_array());
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto item = fromValueAt(value[i], fmt::format("{}[{}]", where, i), depth + 1);
            if (!item)
                return item;
            // release hands the item to the array, which frees it from now on; keeping it in a
            // PlistNode too would free it twice.
            plist_array_append_item(array.get(), item.value().release());
        }
        return array;
    }
    case Value::value_t::object: {
        PlistNode dictionary(plist_new_dict());
        for (const auto& [key, member] : value.items()) {
            if (auto refused = refuseNul(key, fmt::format("a key of {}", where)); !refused)
                return Failure::failure(refused.error());
            auto item = fromValueAt(member, fmt::format("{}.{}", where, key), depth + 1);
            if (!item)
                return item;
            plist_dict_set_item(dictionary.get(), key.c_str(), item.value().release());
        }
        return dictionary;
    }
    case Value::value_t::discarded:
        break;
    }
    return Failure::failure(fmt::format("{} has no property list form", where));
}

}  // namespace

Result<PlistNode> Plist::parse(std::string_view bytes)
{
    using Failure = Result<PlistNode>;
    if (bytes.empty())
        return Failure::failure("empty property list");
    if (bytes.size() > maximumFileSize)
        return Failure::failure(fmt::format("property list too large ({} bytes)", bytes.size()));
    // Looks at the raw bytes before libplist does, so what it refuses never reaches the parser.
    if (auto shape = PlistShape::check(bytes); !shape)
        return Failure::failure(shape.error());
    plist_t root = nullptr;
    // The cast loses nothing: the limit above is 67108864 bytes, well within 32 bits.
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return Failure::failure(fmt::format("not a property list ({} bytes, neither XML nor binary)", bytes.size()));
    // Ownership is taken before the check, so a refused tree is freed on return.
    PlistNode owned(root);
    if (auto checked = checkTree(root); !checked)
        return Failure::failure(checked.error());
    return owned;
}

Result<PlistNode> Plist::read(const std::filesystem::path& file)
{
    auto bytes = readFile(file);
    if (!bytes)
        return Result<PlistNode>::failure(bytes.error());
    // parse knows no file name, so it is put in front here, as in "a.plist: empty property list".
    // Failures from readFile name the file already.
    auto root = parse(bytes.value());
    if (!root)
        return Result<PlistNode>::failure(fmt::format("{}: {}", file.string(), root.error()));
    return root;
}

Result<std::string> Plist::toXML(plist_t node)
{
    if (!node)
        return Result<std::string>::failure("no property list to write");
    if (auto shape = checkTree(node); !shape)
        return Result<std::string>::failure(shape.error());
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return Result<std::string>::failure("libplist could not write the property list as XML");
    // Copied by length before libplist's buffer is given back.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

Result<PlistNode> Plist::fromValue(const Value& value)
{
    return fromValueAt(value, "value", 0);
}

// The node stays the caller's; the Value holds copies and does not point into the tree.
Value Plist::toValue(plist_t node)
{
    return toValueAt(node, 0);
}

// The caller owns the dictionary; to place it in another container, release it there as
// fromValueAt does.
PlistNode Plist::newDictionary()
{
    return PlistNode(plist_new_dict());
}

}  // namespace kit
