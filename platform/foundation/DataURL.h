#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace kit {

// What a "data:" address holds: its media type ("text/plain;charset=US-ASCII" when it names none)
// and its bytes.
struct DataURLContents {
    std::string mediaType;
    std::string bytes;
};

// Whether the text starts with "data:", in any letter case.
bool isDataURL(std::string_view text);

// Decodes a "data:" address (percent-escaped or ";base64"). One whose bytes could come to more than
// maxBytes is refused from its length alone, before anything is decoded. Any thread.
Result<DataURLContents> decodeDataURL(std::string_view address, std::size_t maxBytes);

}  // namespace kit
