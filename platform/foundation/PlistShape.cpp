/*
 * Measures how deep and how large a property list would become once parsed, without recursion and
 * without building a tree. The first eight bytes choose the path: a binary list has its trailer
 * read and its objects walked from the top one with an explicit stack, while other input is
 * scanned as text for tags. Both paths apply the same two limits and stop at the first breach. The
 * binary path depends on order: the trailer's numbers are checked first, and an object index is
 * compared with the count before the offset table is read with it.
 */
#include "platform/foundation/PlistShape.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace kit {
namespace {

using Failure = Status;

constexpr std::string_view binaryMagic = "bplist00";
// The fields used sit at fixed places in these 32 bytes: offset width at 6, reference width at 7,
// then three 8-byte numbers at 8, 16 and 24 for the object count, the top object and the offset
// table's position.
constexpr std::size_t trailerSize = 32;

// The caller must know that at + width lies inside the bytes; nothing is checked here. The cast to
// uint8_t keeps a byte such as 0xff from sign-extending over the bits already gathered. The bytes
// 01 02 give 258.
uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t width)
{
    uint64_t number = 0;
    for (std::size_t i = 0; i < width; ++i)
        number = (number << 8) | static_cast<uint8_t>(bytes[at + i]);
    return number;
}

// A binary property list: a table of objects, each found through an offset
// table; containers hold indexes of other objects. The shape is that of the
// tree libplist builds by following the indexes.
class BinaryShape {
public:
    explicit BinaryShape(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    // Fills the fields that the other methods index with, so nothing else may run before it has
    // accepted the trailer.
    Status check()
    {
        // At least 8 + 32 = 40 bytes are needed; with fewer than 32 the subtraction below would
        // wrap around.
        if (bytes_.size() < binaryMagic.size() + trailerSize)
            return Failure::failure("binary property list too short for its trailer");
        const std::size_t trailer = bytes_.size() - trailerSize;
        offsetSize_ = static_cast<uint8_t>(bytes_[trailer + 6]);
        referenceSize_ = static_cast<uint8_t>(bytes_[trailer + 7]);
        const uint64_t count = readBigEndian(bytes_, trailer + 8, 8);
        const uint64_t top = readBigEndian(bytes_, trailer + 16, 8);
        offsetTable_ = readBigEndian(bytes_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            return Failure::failure("binary property list has impossible offset or reference sizes");
        // An object takes at least one byte in the offset table, so there cannot be more objects
        // than bytes. The bound also keeps count * offsetSize_ below from overflowing.
        if (count == 0 || count > bytes_.size() || top >= count)
            return Failure::failure("binary property list has an impossible object count");
        // The table's start is compared with the trailer before the subtraction, which would
        // otherwise wrap. In a 100-byte file the trailer starts at 68, so a table at 60 with
        // one-byte entries has room for 8 objects.
        if (offsetTable_ < binaryMagic.size() || offsetTable_ > trailer || count * offsetSize_ > trailer - offsetTable_)
            return Failure::failure("binary property list's offset table lies outside the file");
        count_ = static_cast<std::size_t>(count);
        return walk(static_cast<std::size_t>(top));
    }

private:
    // firstReference is a byte position in the file, references a count of indexes; a leaf has
    // zero of them.
    struct Container {
        std::size_t firstReference = 0;
        std::size_t references = 0;
    };
    // An object whose children are still being measured: next is the reference to follow, depth
    // the deepest finished child so far, and objects the expanded size, which starts at 1 for the
    // object itself.
    struct Frame {
        std::size_t object;
        Container container;
        std::size_t next = 0;
        int depth = 0;
        uint64_t objects = 1;
    };
    // An open object is still on the stack, so meeting it again means a cycle; a done one has
    // final numbers that can be reused.
    enum class State : uint8_t { open, done };
    struct Seen {
        State state;
        int depth = 0;
        uint64_t objects = 0;
    };

    static Status tooMany()
    {
        return Failure::failure(
            fmt::format("property list expands to more than {} objects", PlistShape::maximumObjects));
    }

    // The index must be below count_. An accepted offset lies after the magic and before the
    // offset table, so at least the marker byte can be read there.
    Result<std::size_t> offsetOf(std::size_t object) const
    {
        const uint64_t offset = readBigEndian(bytes_, offsetTable_ + object * offsetSize_, offsetSize_);
        if (offset < binaryMagic.size() || offset >= offsetTable_)
            return Result<std::size_t>::failure(
                fmt::format("binary property list object {} lies outside the file", object));
        return static_cast<std::size_t>(offset);
    }

    // Where an object's contents lie: its type, the first byte after its marker and length, and how many
    // units (bytes, UTF-16 characters, references) it holds, all inside the file.
    struct Extent {
        uint8_t type = 0;
        std::size_t at = 0;
        uint64_t length = 0;
    };

    Result<Extent> extentOf(std::size_t object) const
    {
        using Answer = Result<Extent>;
        auto offset = offsetOf(object);
        if (!offset)
            return Answer::failure(offset.error());
        std::size_t at = offset.value();
        // The high four bits are the type and the low four the length, where 0x0f means that an
        // integer with the real length follows. The bytes 5f 10 14 start a text of 20 characters:
        // type 5, a length width of 1 << 0 = 1 byte, then 0x14.
        const auto marker = static_cast<uint8_t>(bytes_[at++]);
        Extent extent{static_cast<uint8_t>(marker >> 4), at, static_cast<uint64_t>(marker & 0x0f)};
        // The low bits of these types are no count of units and the objects hold no references, so
        // the length is given as zero.
        if (extent.type == 0x0 || extent.type == 0x1 || extent.type == 0x2 || extent.type == 0x3 || extent.type == 0x8)
            return Extent{extent.type, at, 0};
        if (extent.length == 0x0f) {
            if (at >= offsetTable_ || (static_cast<uint8_t>(bytes_[at]) >> 4) != 0x1)
                return Answer::failure(fmt::format("binary property list object {} has a bad length", object));
            // Low bits of 0 to 3 give widths of 1, 2, 4 and 8 bytes; 4 would already give 16, more
            // than a uint64_t holds.
            const std::size_t width = std::size_t{1} << (bytes_[at] & 0x0f);
            if (width > 8 || at + 1 + width > offsetTable_)
                return Answer::failure(fmt::format("binary property list object {} has a bad length", object));
            extent.length = readBigEndian(bytes_, at + 1, width);
            extent.at = at + 1 + width;
        }
        uint64_t unit = 1;
        switch (extent.type) {
        case 0x4:  // data
        case 0x5:  // ASCII text
            break;
        case 0x6:  // UTF-16 text
            unit = 2;
            break;
        case 0xa:  // array
        case 0xc:  // set
            unit = referenceSize_;
            break;
        case 0xd:  // dictionary: keys, then values
            unit = 2ull * referenceSize_;
            break;
        default:
            return Answer::failure(fmt::format("binary property list object {} has an unknown type", object));
        }
        // Dividing the room left, rather than multiplying the length, keeps a huge length from
        // overflowing. With 10 bytes left and two-byte references a dictionary pair takes 4, so at
        // most 2 pairs fit.
        if (extent.length > (offsetTable_ - extent.at) / unit)
            return Answer::failure(fmt::format("binary property list object {} runs past the end of the file", object));
        return extent;
    }

    // libplist asserts, and so ends the process, on a dictionary key that is not text or holds a NUL.
    Status checkKey(std::size_t object) const
    {
        auto extent = extentOf(object);
        if (!extent)
            return Failure::failure(extent.error());
        const auto [type, at, length] = extent.value();
        const auto text = bytes_.substr(at, static_cast<std::size_t>(type == 0x6 ? length * 2 : length));
        bool holdsNul = false;
        if (type == 0x5)
            holdsNul = text.find('\0') != std::string_view::npos;
        // A single zero byte is normal in UTF-16 ("A" is 00 41), so only a whole zero unit counts.
        // Stepping by two keeps the units aligned: 41 00 00 42 holds no NUL.
        for (std::size_t i = 0; type == 0x6 && i + 1 < text.size(); i += 2)
            holdsNul = holdsNul || (text[i] == '\0' && text[i + 1] == '\0');
        if ((type != 0x5 && type != 0x6) || holdsNul)
            return Failure::failure(
                fmt::format("binary property list has a dictionary key (object {}) that is no text", object));
        return Done{};
    }

    // libplist turns a date's seconds into an integer without a range check, and hands out 32 bits of
    // it: a date it cannot hold would read as another one, or as anything at all.
    Status checkDate(std::size_t object, std::size_t at) const
    {
        // The position given is just past the marker. 0x33 is a date with a payload of 2^3 = 8
        // bytes.
        const auto marker = static_cast<uint8_t>(bytes_[at - 1]);
        if (marker != 0x33 || at + 8 > offsetTable_)
            return Failure::failure(fmt::format("binary property list date (object {}) is malformed", object));
        const double seconds = std::bit_cast<double>(readBigEndian(bytes_, at, 8));
        // The bounds are exclusive and one beyond the int32_t range, so a fraction that truncates
        // into it passes: 2147483647.5 is accepted, 2147483648 is not. The negated test also
        // refuses NaN, which fails both comparisons.
        constexpr double earliest = std::numeric_limits<int32_t>::min() - 1.0;
        constexpr double latest = std::numeric_limits<int32_t>::max() + 1.0;
        if (!(seconds > earliest && seconds < latest))
            return Failure::failure(
                fmt::format("binary property list date (object {}) lies outside 1933 to 2069", object));
        return Done{};
    }

    // The object's references (none for anything but a container), after checking that its bytes and its
    // dictionary keys are sound.
    Result<Container> containerAt(std::size_t object) const
    {
        using Answer = Result<Container>;
        auto extent = extentOf(object);
        if (!extent)
            return Answer::failure(extent.error());
        const auto [type, at, length] = extent.value();
        if (type == 0x3) {
            if (auto checked = checkDate(object, at); !checked)
                return Answer::failure(checked.error());
        }
        if (type != 0xa && type != 0xc && type != 0xd)
            return Container{};
        if (type == 0xd) {
            for (uint64_t i = 0; i < length; ++i) {
                const auto key
                    = static_cast<std::size_t>(readBigEndian(bytes_, at + i * referenceSize_, referenceSize_));
                // Must come before checkKey, which reads the offset table at this index without
                // checking it.
                if (key >= count_)
                    return Answer::failure(fmt::format("binary property list refers to object {} of {}", key, count_));
                if (auto checked = checkKey(key); !checked)
                    return Answer::failure(checked.error());
            }
        }
        // A dictionary's length counts pairs, so 3 pairs are 6 references; the walk measures keys
        // as children like the values.
        return Container{at, static_cast<std::size_t>(type == 0xd ? length * 2 : length)};
    }

    // Depth-first with a stack of its own: each object's depth and expanded size
    // are worked out once, after its children's.
    Status walk(std::size_t top)
    {
        // Only the objects reached are kept, so a huge table of unreferenced
        // objects costs nothing.
        std::unordered_map<std::size_t, Seen> seen;
        std::vector<Frame> stack;

        auto open = [&](std::size_t object) -> Status {
            // Each distinct object counts at least once in the expanded size, so one more than the
            // maximum can be refused before the map grows further.
            if (seen.size() >= PlistShape::maximumObjects)
                return tooMany();
            auto container = containerAt(object);
            if (!container)
                return Failure::failure(container.error());
            // Marked before its children are looked at, so that a reference back to it is
            // recognised as a cycle.
            seen[object] = Seen{State::open};
            // This may move the stack's storage, so a Frame reference held by the loop must not be
            // used after a call to open.
            stack.push_back(Frame{object, container.value()});
            return Done{};
        };
        if (auto opened = open(top); !opened)
            return opened;

        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.container.references) {
                // Copied out because pop_back below destroys the frame. A leaf arrives here at
                // once, with depth 1 and size 1.
                const int depth = frame.depth + 1;
                const uint64_t objects = frame.objects;
                // The stack's height alone would miss depth that comes from reuse: a finished
                // object 200 levels deep, met again under 100 open frames, makes 300 levels
                // without being pushed again.
                if (depth > PlistShape::maximumDepth)
                    return Failure::failure(
                        fmt::format("property list nested deeper than {} levels", PlistShape::maximumDepth));
                seen[frame.object] = Seen{State::done, depth, objects};
                stack.pop_back();
                if (!stack.empty()) {
                    Frame& parent = stack.back();
                    parent.depth = std::max(parent.depth, depth);
                    parent.objects += objects;
                    // Checked after each addition, so neither side of a sum exceeds the maximum
                    // and the total cannot overflow.
                    if (parent.objects > PlistShape::maximumObjects)
                        return tooMany();
                }
                continue;
            }
            const auto child = static_cast<std::size_t>(
                readBigEndian(bytes_, frame.container.firstReference + frame.next * referenceSize_, referenceSize_));
            // Advanced before open can invalidate the frame; otherwise the same child would be met
            // again.
            ++frame.next;
            if (child >= count_)
                return Failure::failure(fmt::format("binary property list refers to object {} of {}", child, count_));
            const auto found = seen.find(child);
            if (found != seen.end() && found->second.state == State::open)
                return Failure::failure("binary property list refers to itself");
            if (found == seen.end()) {
                // Keeps a long chain from growing the stack; the exact limit is applied when
                // frames finish. A chain of 257 objects is still opened here and then refused
                // there.
                if (stack.size() > static_cast<std::size_t>(PlistShape::maximumDepth))
                    return Failure::failure(
                        fmt::format("property list nested deeper than {} levels", PlistShape::maximumDepth));
                if (auto opened = open(child); !opened)
                    return opened;
                continue;
            }
            // A finished object is counted again for each reference but not walked again. If A
            // holds B twice and B holds a leaf C twice, C is 1, B is 1 + 1 + 1 = 3 and A is 1 + 3
            // + 3 = 7, though only three objects were opened.
            frame.depth = std::max(frame.depth, found->second.depth);
            frame.objects += found->second.objects;
            if (frame.objects > PlistShape::maximumObjects)
                return tooMany();
        }
        return Done{};
    }

    // A view only: the bytes must outlive this object.
    std::string_view bytes_;
    uint8_t offsetSize_ = 0;
    uint8_t referenceSize_ = 0;
    // Also the end of the area in which objects may lie.
    uint64_t offsetTable_ = 0;
    std::size_t count_ = 0;
};

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.substr(at, prefix.size()) == prefix;
}

// An XML property list: only elements count. Comments, processing instructions,
// the document type and character data are skipped whole, so markup inside them
// is not mistaken for elements.
Status checkXML(std::string_view text)
{
    int depth = 0;
    std::size_t elements = 0;
    std::size_t at = 0;
    // Without an end mark the position moves to the end of the text, which ends the scan.
    auto skipPast = [&](std::string_view end) {
        const std::size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        // This and the CDATA test must precede the one for "<!", which both begin with; that one
        // stops at the first ">", so in "<!-- <a> -->" it would end inside the comment.
        if (startsWith(text, at, "<!--")) {
            skipPast("-->");
            continue;
        }
        if (startsWith(text, at, "<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        if (startsWith(text, at, "<?")) {
            skipPast("?>");
            continue;
        }
        if (startsWith(text, at, "<!")) {
            skipPast(">");
            continue;
        }
        if (startsWith(text, at, "</")) {
            // Held at zero because surplus closing tags would otherwise let later nesting go that
            // many levels too deep.
            depth = std::max(0, depth - 1);
            skipPast(">");
            continue;
        }
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos)
            break;
        // An element closed in its own tag counts as an object but adds no level: "<a><b/></a>"
        // has 2 elements and reaches depth 1.
        const bool empty = text[end - 1] == '/';
        at = end + 1;
        if (++elements > PlistShape::maximumObjects)
            return Failure::failure(
                fmt::format("property list holds more than {} elements", PlistShape::maximumObjects));
        if (!empty && ++depth > PlistShape::maximumDepth)
            return Failure::failure(
                fmt::format("property list nested deeper than {} levels", PlistShape::maximumDepth));
    }
    return Done{};
}

}  // namespace

Status PlistShape::check(std::string_view bytes)
{
    // For input under eight bytes substr gives what there is, which compares unequal and goes to
    // the XML scan.
    if (bytes.substr(0, binaryMagic.size()) == binaryMagic)
        return BinaryShape(bytes).check();
    return checkXML(bytes);
}

}  // namespace kit
