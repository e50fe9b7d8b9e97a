#include "platform/script/host/BundleSource.h"

#include <glib.h>

#include "platform/foundation/Unique.h"

namespace kit::BundleSource {
namespace {

using CString = Unique<char, g_free>;
using ErrorRef = Unique<GError, g_error_free>;

}  // namespace

Result<std::string> path(const std::string& location)
{
    if (location.rfind("file:", 0) == 0) {
        GError* raw = nullptr;
        CString path(g_filename_from_uri(location.c_str(), nullptr, &raw));
        ErrorRef error(raw);
        if (!path)
            return Result<std::string>::failure(error ? error->message : "not a file address");
        return std::string(path.get());
    }
    if (location.find("://") != std::string::npos)
        return Result<std::string>::failure("only files can be loaded");
    return location;
}

Result<std::string> read(const std::string& location)
{
    const auto file = path(location);
    if (!file)
        return file;
    gchar* raw = nullptr;
    gsize length = 0;
    GError* rawError = nullptr;
    const bool done = g_file_get_contents(file.value().c_str(), &raw, &length, &rawError);
    CString contents(raw);
    ErrorRef error(rawError);
    if (!done)
        return Result<std::string>::failure(error ? error->message : "unknown error");
    return std::string(contents.get(), length);
}

}  // namespace kit::BundleSource
