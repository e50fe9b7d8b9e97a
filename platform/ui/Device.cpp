/*
 * Holds the process-wide device: its screen profile, orientation and vendor identifier. The
 * profile is picked when the device is first used and can be replaced through useProfile, which
 * also resets the application's display. Orientation writes are checked, passed to the application
 * and then announced to observers. The identifier is loaded lazily from disk, or made and saved,
 * and then kept in memory.
 */
#include "platform/ui/Device.h"

#include <uuid/uuid.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"

namespace kit {
namespace {

constexpr const char* identifierFileName = "identifierForVendor";
// Must name a known profile, since profileFromEnvironment dereferences this lookup without testing
// it.
constexpr const char* defaultProfileName = "notched";

DeviceProfile profileFromEnvironment()
{
    const char* name = std::getenv("TALVENOR_DEVICE");
    // An empty variable counts as unset and gives the default without a warning.
    if (!name || !*name)
        return *DeviceProfile::named(defaultProfileName);
    if (auto profile = DeviceProfile::named(name))
        return *profile;
    log::warn("device: TALVENOR_DEVICE names no known profile (\"{}\"); using \"{}\"", name, defaultProfileName);
    return *DeviceProfile::named(defaultProfileName);
}

std::string makeIdentifier()
{
    uuid_t id;
    uuid_generate(id);
    // 36 characters of UUID text and the closing null.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

// The file holds the UUID's text and perhaps a line break; anything else is not ours.
std::optional<std::string> parseIdentifier(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    uuid_t id;
    // The length is checked as well, so text cut short by an embedded null is refused.
    if (text.size() != 36 || uuid_parse(text.c_str(), id) != 0)
        return std::nullopt;
    char lower[37];
    // Writing the parsed bytes back out gives lower case even when the file held upper case.
    uuid_unparse_lower(id, lower);
    return std::string(lower);
}

// A bad file is renamed, never overwritten, so whatever it held can still be looked at.
bool moveAside(const std::filesystem::path& file)
{
    std::filesystem::path aside = file;
    // The time in seconds keeps bad files from different moments under different names.
    aside += ".corrupt-" + std::to_string(std::time(nullptr));
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) {
        log::error("device: could not move {} aside ({}); the vendor identifier lasts for this run only",
                   file.string(), error.message());
        return false;
    }
    log::warn("device: {} did not hold a UUID; moved it aside to {} and made a new identifier", file.string(),
              aside.string());
    return true;
}

}  // namespace

Device& Device::currentDevice()
{
    // Never destroyed: views and controllers the application object owns still use it while that
    // object goes at exit.
    static Device& device = *new Device;
    return device;
}

Device::Device() : profile_(profileFromEnvironment()) {}

bool Device::useProfile(const std::string& name)
{
    auto profile = DeviceProfile::named(name);
    if (!profile) {
        log::warn("device: there is no device profile named \"{}\"", name);
        return false;
    }
    useProfile(std::move(*profile));
    return true;
}

void Device::useProfile(DeviceProfile profile)
{
    currentDevice().reset(std::move(profile));
}

void Device::reset(DeviceProfile profile)
{
    profile_ = std::move(profile);
    orientation_ = UIDeviceOrientationPortrait;
    // Forgetting the cached value makes the next identifierForVendor call go back to the file.
    identifierForVendor_.reset();
    // Comes last, so whatever the application reads from the device is already the new profile in
    // portrait.
    Application::shared().resetDisplay();
}

void Device::setValueForKey(const std::string& key, const Value& value)
{
    if (key != "orientation") {
        log::warn("device: setValue:forKey: with the key \"{}\" is ignored; only \"orientation\" is known", key);
        return;
    }
    if (!value.is_number()) {
        log::warn("device: orientation {} is ignored; expected a number from 0 to 6", toJSON(value));
        return;
    }
    const double number = value.get<double>();
    // The range is checked before the cast, as converting NaN or a huge double to an integer is
    // undefined. 3 passes; 2.5, -1 and 7 are logged and ignored.
    if (!std::isfinite(number) || number != std::floor(number) || number < 0 || number > 6) {
        log::warn("device: orientation {} is ignored; expected a whole number from 0 to 6", toJSON(value));
        return;
    }
    const auto orientation = static_cast<UIDeviceOrientation>(static_cast<long>(number));
    // Compared before orientation_ is overwritten. The application is told of the turn even when
    // the value is the same; only the notification depends on a change.
    const bool changed = orientation != orientation_;
    orientation_ = orientation;
    Application::shared().deviceDidTurn(orientation);
    if (changed)
        NotificationCenter::defaultCenter().post(UIDeviceOrientationDidChangeNotification, this);
}

std::string Device::identifierForVendor()
{
    if (identifierForVendor_)
        return *identifierForVendor_;
    const auto directory = Paths::dataDirectory();
    const auto file = directory / identifierFileName;

    // Turns false when an existing file could be neither read nor moved aside; the new identifier
    // then stays in memory and that file is left untouched.
    bool canWrite = true;
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            log::error("device: cannot read {}; the vendor identifier lasts for this run only", file.string());
            canWrite = false;
        } else {
            // A UUID is 36 characters; reading a little more is enough to tell a bad file.
            std::string text(64, '\0');
            stream.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<size_t>(stream.gcount()));
            if (auto identifier = parseIdentifier(std::move(text))) {
                identifierForVendor_ = std::move(identifier);
                return *identifierForVendor_;
            }
            canWrite = moveAside(file);
        }
    }

    // Cached before any attempt to save, so a failed write still leaves one stable identifier for
    // this run.
    identifierForVendor_ = makeIdentifier();
    if (!canWrite)
        return *identifierForVendor_;
    // The directory has to exist before the file is written; failure of either step is only
    // logged. The added line break is stripped again by parseIdentifier.
    if (auto made = Paths::createPrivateDirectory(directory); !made)
        log::error("device: {}; the vendor identifier lasts for this run only", made.error());
    else if (auto written = AtomicFile::write(file, *identifierForVendor_ + "\n", false); !written)
        log::error("device: {}; the vendor identifier lasts for this run only", written.error());
    return *identifierForVendor_;
}

}  // namespace kit
