/*
 * Prepares a fuzzing process and gives the fuzzers their shared comparison and failure report.
 * setUp creates the scratch directory, whose path the other functions here reach through one
 * static, and points the environment into it. sameValue walks two values in step, and finding
 * prints its texts and aborts.
 */
#include "fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/render/CairoGraphicsBackend.h"

namespace fuzz {
namespace {

// Empty until setUp has made the directory, which removeScratch tests before deleting anything.
std::filesystem::path& scratchPath()
{
    static std::filesystem::path path;
    return path;
}

void removeScratch()
{
    std::error_code ignored;
    if (!scratchPath().empty())
        std::filesystem::remove_all(scratchPath(), ignored);
}

}  // namespace

void setUp()
{
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/talvenor-fuzz-XXXXXX";
    // mkdtemp replaces the X's in pattern itself, so the string holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        std::perror("fuzz: cannot make a scratch directory");
        std::abort();
    }
    scratchPath() = pattern;
    // Registered after the static path is constructed, so at exit the handler runs before that
    // path is destroyed.
    std::atexit(removeScratch);
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(folder, (scratchPath() / folder).c_str(), 1);

    // A level above every line's: the tap makes each line formatted, and nothing is written anywhere.
    kit::log::setLevel(static_cast<kit::log::Level>(static_cast<int>(kit::log::Level::error) + 1));
    kit::log::setTap([](kit::log::Level, std::string_view) {});

    // The code under test draws and measures text as the program does.
    kit::CairoGraphicsBackend::install();
}

const std::filesystem::path& scratch()
{
    return scratchPath();
}

bool sameValue(const kit::Value& a, const kit::Value& b)
{
    // Comes before the type test, so numbers of different kinds can still match: 1 and 1.0 go to
    // the plain comparison below.
    if (a.is_number_float() && b.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    if (a.is_number() && b.is_number())
        return a == b;
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        // One direction is enough: the sizes are equal, so if each key of a is found in b, b has
        // no others.
        for (const auto& [key, member] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !sameValue(member, *other))
                return false;
        }
        return true;
    }
    return a == b;
}

void finding(std::string_view what, std::string_view first, std::string_view second)
{
    std::fprintf(stderr, "\n==fuzz finding== %.*s\n", static_cast<int>(what.size()), what.data());
    // The byte count tells the full length even where the text holds a zero byte, at which %.*s
    // stops printing.
    for (const auto text : {first, second})
        if (!text.empty())
            std::fprintf(stderr, "--- %zu bytes:\n%.*s\n", text.size(), static_cast<int>(text.size()), text.data());
    std::abort();
}

}  // namespace fuzz
