// Addresses and percent-encoding, as pages, pushes, the bundle and the captcha server hand them over.
// Any text either is an address or is not; an address read again from its own text has the same parts;
// encoded text decodes to itself and fits an address's query; a form body gives back exactly its fields.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"

namespace {

bool isUTF8(std::string_view text)
{
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

void checkAddress(std::string_view text)
{
    const auto url = kit::URL::parse(text);
    if (!url)
        return;
    url->forLog();
    const auto again = kit::URL::parse(url->absoluteString());
    if (!again || again->scheme() != url->scheme() || again->host() != url->host() || again->port() != url->port()
        || again->path() != url->path() || again->query() != url->query() || again->fragment() != url->fragment())
        fuzz::finding("an address read again from its own text has other parts", text);
}

void checkEncoding(std::string_view text)
{
    for (const auto allowed : {kit::URLQueryAllowedCharacters, kit::URLUnreservedCharactersOnly}) {
        const std::string encoded = kit::percentEncode(text, allowed);
        const auto decoded = kit::percentDecode(encoded);
        if (decoded.has_value() != isUTF8(text) || (decoded && *decoded != text))
            fuzz::finding("percent-encoded text does not decode to itself", text, encoded);
        const auto address = kit::URL::parse("http://h.test/p?" + encoded);
        if (!address || address->query() != encoded)
            fuzz::finding("percent-encoded text does not make an address's query", encoded);
    }
    if (const auto decoded = kit::percentDecode(text)) {
        if (kit::percentDecode(kit::percentEncode(*decoded, kit::URLUnreservedCharactersOnly)) != decoded)
            fuzz::finding("decoded text encoded and decoded again changes", text, *decoded);
    }
}

// Lines are fields, a tab between each name and its value.
void checkForm(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const std::size_t tab = std::min(line.find('\t'), line.size());
        fields.emplace_back(line.substr(0, tab), line.substr(std::min(tab + 1, line.size())));
        start = end + 1;
    }
    const std::string body = kit::formEncode(fields);
    std::vector<std::pair<std::string, std::string>> read;
    for (std::size_t start = 0; start <= body.size();) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string_view field = std::string_view(body).substr(start, end - start);
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos)
            fuzz::finding("a form field has no \"=\"", body);
        const auto name = kit::percentDecode(field.substr(0, equals));
        const auto value = kit::percentDecode(field.substr(equals + 1));
        if (!name || !value)
            return;  // Not UTF-8: a script could not have given it.
        read.emplace_back(*name, *value);
        start = end + 1;
    }
    if (read != fields)
        fuzz::finding("a form body does not give back its fields", text, body);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::text(data, size);
    checkAddress(text);
    checkEncoding(text);
    checkForm(text);
    return 0;
}
