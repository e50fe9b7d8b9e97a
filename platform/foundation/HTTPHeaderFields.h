#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// HTTP header fields in the order they were first set. Names compare case-insensitively and keep
// the spelling they were first given. A plain value, owned by the request or response holding it.
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    // Replaces the value of a field with the same name in its place, or appends a new field.
    void setValue(std::string value, std::string_view field);
    // Appends to an existing value after ", ", as HTTP combines repeated fields.
    void addValue(std::string_view value, std::string_view field);
    void removeValue(std::string_view field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    size_t size() const { return fields_.size(); }

private:
    static bool sameName(std::string_view a, std::string_view b);
    std::vector<Field>::iterator find(std::string_view field);
    std::vector<Field>::const_iterator find(std::string_view field) const;

    std::vector<Field> fields_;
};

}  // namespace kit
