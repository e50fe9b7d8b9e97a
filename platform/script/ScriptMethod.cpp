#include "platform/script/ScriptMethod.h"

#include <cctype>

namespace kit {
namespace {

std::string trimmed(std::string_view text)
{
    // The casts matter: std::isspace is undefined for a negative char, which a non-ASCII byte can
    // be.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::string ScriptMethod::scriptName() const
{
    if (!jsName.empty())
        return jsName;
    const std::string text = trimmed(signature);
    // The name ends at the first character that cannot belong to it, so "iOSToast:(NSString
    // *)message" gives "iOSToast".
    size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '$'))
        ++end;
    return text.substr(0, end);
}

std::vector<std::string> ScriptMethod::parameterTypes() const
{
    std::vector<std::string> types;
    int depth = 0;
    for (size_t i = 0; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == ':' && depth == 0) {
            size_t next = i + 1;
            while (next < signature.size() && std::isspace(static_cast<unsigned char>(signature[next])))
                ++next;
            std::string type;
            if (next < signature.size() && signature[next] == '(') {
                // Counting nested parentheses keeps a type such as "(void (^)(int))" whole, as
                // "void (^)(int)". Without a closing parenthesis the type runs to the end of the
                // signature.
                size_t close = next + 1;
                for (int inner = 1; close < signature.size(); ++close) {
                    if (signature[close] == '(')
                        ++inner;
                    else if (signature[close] == ')' && --inner == 0)
                        break;
                }
                type = trimmed(std::string_view(signature).substr(next + 1, close - next - 1));
            }
            types.push_back(std::move(type));
        }
    }
    return types;
}

bool ScriptMethod::isPromise() const
{
    const auto types = parameterTypes();
    // Lenient on purpose: "ScriptResolve", "PromiseResolveBlock" and the like all name a resolver.
    return types.size() >= 2 && types[types.size() - 2].find("Resolve") != std::string::npos
        && types.back().find("Reject") != std::string::npos;
}

namespace {

bool isCallbackType(const std::string& type)
{
    return type.find("RCTResponseSenderBlock") != std::string::npos
        || type.find("RCTResponseErrorBlock") != std::string::npos || type.find("ScriptCallback") != std::string::npos;
}

}  // namespace

size_t ScriptMethod::callbackCount() const
{
    const auto types = parameterTypes();
    size_t end = isPromise() ? types.size() - 2 : types.size();
    size_t count = 0;
    while (count < end && isCallbackType(types[end - 1 - count]))
        ++count;
    return count;
}

size_t ScriptMethod::argumentCount() const
{
    const size_t all = parameterTypes().size();
    return (isPromise() ? all - 2 : all) - callbackCount();
}

}  // namespace kit
