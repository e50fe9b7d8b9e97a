#include "tools/BundleCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/FileContents.h"
#include "platform/services/BundleSignature.h"
#include "tools/BundleBuild.h"
#include "tools/BundleServe.h"

namespace {

void printHelp()
{
    std::puts("Usage: talvenor bundle build APP_DIR --out FILE [--dev]\n"
              "       talvenor bundle serve APP_DIR [--port N]\n"
              "       talvenor bundle keygen DIR\n"
              "       talvenor bundle sign --key DIR/update.key --app-version V --bundle-version B FILE\n"
              "\n"
              "  build   bundles the React Native app in APP_DIR for ios with the pinned Metro: FILE, its\n"
              "          source map FILE.map, and the app's pictures under assets/ beside FILE\n"
              "  serve   serves the app in APP_DIR with Metro's development server, configured as build bundles,\n"
              "          on 127.0.0.1:N (8081 unless asked otherwise), for `talvenor run --development\n"
              "          --dev-server`; Ctrl-C stops it\n"
              "  keygen  writes a new Ed25519 key pair: DIR/update.key, the private key (readable by you alone),\n"
              "          and DIR/update.pub, the public key as Info.plist's TalvenorUpdatePublicKey takes it\n"
              "  sign    prints the update manifest for the bundle FILE on standard output; its \"url\" is\n"
              "          the file's base name, so the bundle goes beside the manifest on the server");
}

// Writes `text` to a new file with `mode`; an existing file is never replaced.
bool writeNewFile(const std::filesystem::path& file, const std::string& text, mode_t mode)
{
    // O_CREAT with O_EXCL makes the check for an existing file and its creation one step, with no
    // gap in which another process could create it.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0) {
        std::fprintf(stderr, "talvenor bundle: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    // The umask may take bits from the mode given to open, so fchmod sets it exactly: under a
    // umask of 077, 0644 would otherwise end up as 0600. A write that takes only part of the text
    // counts as a failure, and fsync has the data on the disk before success is reported.
    const bool written = ::fchmod(descriptor, mode) == 0
        && ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size())
        && ::fsync(descriptor) == 0;
    if (!written)
        std::fprintf(stderr, "talvenor bundle: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
    ::close(descriptor);
    return written;
}

// Reports a failure itself, so callers only have to stop.
std::optional<std::string> readFile(const std::filesystem::path& file)
{
    auto contents = kit::contentsOfFile(file);
    if (!contents)
        std::fprintf(stderr, "talvenor bundle: cannot read %s\n", file.c_str());
    return contents;
}

// Removes line ends and spaces from the end only. keygen stores a key with a newline after it,
// which is not part of the key.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

int keygen(const std::filesystem::path& directory)
{
    std::error_code error;
    // A directory that exists already is not an error, so keys can go into one in use.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "talvenor bundle: cannot make %s: %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }
    const auto keys = kit::update::generateKeyPair();
    if (!keys) {
        std::fprintf(stderr, "talvenor bundle: %s\n", keys.error().c_str());
        return 1;
    }
    // The private key goes first, and a failure there skips the public one. If update.key exists
    // already, the old pair is therefore left as it was, not joined by a public key that does not
    // match.
    if (!writeNewFile(directory / "update.key", keys.value().secretKey + "\n", 0600)
        || !writeNewFile(directory / "update.pub", keys.value().publicKey + "\n", 0644))
        return 1;
    // Prints where the two files are, not what is in them.
    std::printf("%s\n%s\n", (directory / "update.key").c_str(), (directory / "update.pub").c_str());
    return 0;
}

int signBundle(const std::map<std::string, std::string>& options, const std::filesystem::path& bundle)
{
    // Stops at the first option that is missing, before a file is read.
    for (const char* needed : {"--key", "--app-version", "--bundle-version"}) {
        if (!options.count(needed)) {
            std::fprintf(stderr, "talvenor bundle sign: %s is needed\n", needed);
            return 2;
        }
    }
    if (!kit::update::isBundleVersion(options.at("--bundle-version"))) {
        std::fprintf(stderr, "talvenor bundle sign: the bundle version \"%s\" is not whole numbers separated by dots\n",
                     options.at("--bundle-version").c_str());
        return 2;
    }
    // Both files are read before either result is looked at, so two unreadable files are both
    // reported in one run.
    const auto key = readFile(options.at("--key"));
    const auto bytes = readFile(bundle);
    if (!key || !bytes)
        return 1;
    // The signature is still empty while the manifest is signed, and is filled in afterwards. The
    // bundle's directory is dropped from its name: dist/main.jsbundle is listed as main.jsbundle.
    kit::update::Manifest manifest{options.at("--app-version"),    options.at("--bundle-version"),
                                   bundle.filename().string(),     bytes->size(),
                                   kit::update::sha256Hex(*bytes), ""};
    const auto signature = kit::update::sign(manifest, trimmed(*key));
    if (!signature) {
        std::fprintf(stderr, "talvenor bundle sign: %s\n", signature.error().c_str());
        return 1;
    }
    manifest.signature = signature.value();
    std::printf("%s\n", kit::update::manifestJSON(manifest).dump(2).c_str());
    return 0;
}

}  // namespace

int runBundleCommand(int argc, char** argv)
{
    const std::string action = argc >= 3 ? argv[2] : "";
    if (action == "build")
        return runBundleBuild(argc, argv);
    if (action == "serve")
        return runBundleServe(argc, argv);
    if (action == "keygen" && argc == 4)
        return keygen(argv[3]);
    if (action == "sign") {
        std::map<std::string, std::string> options;
        std::optional<std::filesystem::path> bundle;
        for (int i = 3; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument.starts_with("--") && i + 1 < argc) {
                options[argument] = argv[++i];
            } else if (!argument.starts_with("--") && !bundle) {
                bundle = argument;
            } else {
                std::fprintf(stderr, "talvenor bundle sign: unexpected '%s'\n\n", argument.c_str());
                printHelp();
                return 2;
            }
        }
        if (!bundle) {
            std::fprintf(stderr, "talvenor bundle sign: which bundle file?\n\n");
            printHelp();
            return 2;
        }
        return signBundle(options, *bundle);
    }
    printHelp();
    return action == "--help" ? 0 : 2;
}
