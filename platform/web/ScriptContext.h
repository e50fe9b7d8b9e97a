#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kit {

// One page script context as the UI process sees it: the main frame's script context of one document,
// captured in the web process by our extension when the document's window object is made. The serial
// names that context to the web process (it grows with every new document a page's process shows);
// the address is the document's, as the engine gave it. A plain value, shared by whoever keeps it.
class ScriptContext {
public:
    ScriptContext(std::uint64_t serial, std::string documentAddress)
        : serial_(serial), documentAddress_(std::move(documentAddress))
    {
    }

    std::uint64_t serial() const { return serial_; }
    const std::string& documentAddress() const { return documentAddress_; }

    bool operator==(const ScriptContext&) const = default;

private:
    std::uint64_t serial_;
    std::string documentAddress_;
};

}  // namespace kit
