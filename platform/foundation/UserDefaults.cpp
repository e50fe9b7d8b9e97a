#include "platform/foundation/UserDefaults.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace kit {
namespace {

struct Domain {
    PlistNode root;
    bool missing = false;
    std::string error;
};

// Gives one of three results: a root, missing set, or an error text. symlink_status does not
// follow links, so a dangling link is not taken for a missing file; it goes on to the read, as
// does a path whose status cannot be determined.
Domain readDomain(const std::filesystem::path& file)
{
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found)
        return {nullptr, true, {}};
    auto root = Plist::read(file);
    if (!root)
        return {nullptr, false, root.error()};
    if (plist_get_node_type(root.value().get()) != PLIST_DICT)
        return {nullptr, false, fmt::format("{} does not hold a dictionary", file.string())};
    return {std::move(root).value(), false, {}};
}

int64_t clampToInteger(double number)
{
    if (std::isnan(number))
        return 0;
    // As a double this literal rounds up to 2^63, one past the largest int64_t, so >= catches the
    // first value the cast could not represent. NaN is handled above because it would fail both
    // comparisons. Values in range lose their fraction: -2.7 becomes -2.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(number);
}

int64_t integerFrom(const Value& value)
{
    switch (value.type()) {
    case Value::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Value::value_t::number_integer:
        return value.get<int64_t>();
    case Value::value_t::number_unsigned: {
        const uint64_t number = value.get<uint64_t>();
        return number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                   : static_cast<int64_t>(number);
    }
    case Value::value_t::number_float:
        return clampToInteger(value.get<double>());
    case Value::value_t::string: {
        // strtoll skips leading spaces, takes a sign, stops at the first non-digit and saturates.
        return std::strtoll(value.get_ref<const std::string&>().c_str(), nullptr, 10);
    }
    default:
        return 0;
    }
}

// Whether a text starts with a decimal number other than zero ("-3", "0.5", "2abc").
bool startsWithNonZeroNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '1' && c <= '9')
            return true;
        // One decimal point is passed over like a zero, so "0.5" reaches the 5 and counts as true,
        // while "0.0" runs out of digits and "0..5" stops at the second point.
        if (c == '.' && !seenPoint)
            seenPoint = true;
        else if (c != '0')
            break;
    }
    return false;
}

bool boolFrom(const Value& value)
{
    switch (value.type()) {
    case Value::value_t::boolean:
        return value.get<bool>();
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
        // An unsigned value above the int64_t range turns negative here, but never zero, so the
        // test still holds.
        return value.get<int64_t>() != 0;
    case Value::value_t::number_float: {
        const double number = value.get<double>();
        return number != 0 && !std::isnan(number);
    }
    case Value::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        return text == "YES" || text == "yes" || text == "true" || text == "TRUE" || startsWithNonZeroNumber(text);
    }
    default:
        return false;
    }
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    static const std::shared_ptr<UserDefaults> instance = open(Paths::configurationDirectory() / "preferences.plist");
    return instance;
}

std::shared_ptr<UserDefaults> UserDefaults::open(std::filesystem::path file)
{
    // Each call builds a separate object with its own copy of the preferences. Two objects on one
    // file do not see each other's changes, and each save writes the whole dictionary, so the
    // later one wins.
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(file)));
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file))
    , persistent_(Plist::newDictionary())
    , queue_("talvenor.defaults")
{
    load();
}

UserDefaults::~UserDefaults()
{
    // Saves changes still pending; a failure is only logged, as the result is dropped.
    synchronize();
}

void UserDefaults::load()
{
    // Only a temporary is lost to a crash between writing and renaming; the target is still whole.
    AtomicFile::removeLeftovers(file_);

    auto domain = readDomain(file_);
    if (domain.root) {
        persistent_ = std::move(domain.root);
        return;
    }
    if (domain.missing)
        return;

    auto aside = AtomicFile::moveAside(file_);
    if (aside) {
        log::warn("UserDefaults: {} is unreadable or corrupt ({}); moved it aside to {}", file_.string(), domain.error,
                  aside.value().string());
    } else {
        log::error("UserDefaults: {} is unreadable or corrupt ({}) and {}; preferences will not be saved during this run",
                   file_.string(), domain.error, aside.error());
        persisting_ = false;
    }

    const auto backupFile = AtomicFile::backupPath(file_);
    auto backup = readDomain(backupFile);
    if (!backup.root) {
        if (backup.missing)
            log::warn("UserDefaults: there is no backup {}; starting with empty preferences", backupFile.string());
        else
            log::warn("UserDefaults: the backup is unusable too ({}); starting with empty preferences", backup.error);
        return;
    }
    log::info("UserDefaults: loaded the previous good copy {}", backupFile.string());
    persistent_ = std::move(backup.root);
    // Put the preferences file back at once, so a crash now does not leave the next start empty.
    std::lock_guard lock(mutex_);
    markDirty();
}

// The caller must hold mutex_. Changes made before the queued write runs share it: three setters
// in quick succession can cost one write. With saving off, the change is only noted.
void UserDefaults::markDirty()
{
    dirty_ = true;
    if (writeScheduled_ || !persisting_)
        return;
    writeScheduled_ = true;
    // queue_ is drained before any other member is destroyed, so `this` outlives the task.
    queue_.async([this] { writeIfDirty(); });
}

bool UserDefaults::writeIfDirty()
{
    std::string xml;
    {
        std::lock_guard lock(mutex_);
        writeScheduled_ = false;
        if (!persisting_)
            return false;
        if (!dirty_)
            return true;
        auto text = Plist::toXML(persistent_.get());
        if (!text) {
            log::error("UserDefaults: cannot save {}: {}", file_.string(), text.error());
            return false;
        }
        xml = std::move(text).value();
        dirty_ = false;
    }
    const auto restoreDirty = [this] {
        std::lock_guard lock(mutex_);
        dirty_ = true;
    };

    if (const auto directory = file_.parent_path(); !directory.empty()) {
        if (auto created = Paths::createPrivateDirectory(directory); !created) {
            log::error("UserDefaults: cannot save {}: {}", file_.string(), created.error());
            restoreDirty();
            return false;
        }
    }

    // Only a file that reads back as good may become the backup; one spoiled since loading is moved
    // aside rather than overwritten.
    auto current = readDomain(file_);
    if (!current.root && !current.missing) {
        auto aside = AtomicFile::moveAside(file_);
        if (!aside) {
            log::error("UserDefaults: {} has become unreadable or corrupt ({}) and {}; preferences will not be saved "
                       "during this run",
                       file_.string(), current.error, aside.error());
            std::lock_guard lock(mutex_);
            persisting_ = false;
            dirty_ = true;
            return false;
        }
        log::warn("UserDefaults: {} has become unreadable or corrupt ({}); moved it aside to {}", file_.string(),
                  current.error, aside.value().string());
    }

    if (auto written = AtomicFile::write(file_, xml, current.root != nullptr); !written) {
        log::error("UserDefaults: cannot save preferences: {}", written.error());
        restoreDirty();
        return false;
    }
    return true;
}

bool UserDefaults::synchronize()
{
    bool written = false;
    queue_.sync([&] { written = writeIfDirty(); });
    return written;
}

// Merges into what is registered already: keys not named here stay, and a null removes its key.
// Nothing is marked dirty, so these values must be registered again in each run.
void UserDefaults::registerDefaults(const Value& dictionary)
{
    if (!dictionary.is_object()) {
        log::warn("UserDefaults: registerDefaults expects a dictionary, got a {}; ignored", dictionary.type_name());
        return;
    }
    std::lock_guard lock(mutex_);
    for (const auto& [key, member] : dictionary.items()) {
        if (member.is_null())
            registered_.erase(key);
        else
            registered_[key] = member;
    }
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    // Converted while the lock is held, because the node belongs to persistent_ and a setter could
    // free it afterwards.
    if (plist_t node = plist_dict_get_item(persistent_.get(), key.c_str()))
        return Plist::toValue(node);
    if (const auto found = registered_.find(key); found != registered_.end())
        return *found;
    return std::nullopt;
}

void UserDefaults::setObject(const std::string& key, const Value& value)
{
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    // libplist's keys end at a NUL: "a\0b" would be stored as "a".
    if (key.find('\0') != std::string::npos) {
        log::error("UserDefaults: not storing a key holding a NUL character");
        return;
    }
    auto node = Plist::fromValue(value);
    if (!node) {
        log::error("UserDefaults: not storing \"{}\": {}", key, node.error());
        return;
    }
    // The type is compared as well because Value treats 1 and 1.0 as equal, and changing an
    // integer to a real must still be stored. Only the saved dictionary is compared, so a value
    // equal to its registered fallback is saved too.
    std::lock_guard lock(mutex_);
    // Setting what is already there costs nothing: no write, no wait on the disk at the next synchronize.
    if (plist_t existing = plist_dict_get_item(persistent_.get(), key.c_str());
        existing && plist_get_node_type(existing) == plist_get_node_type(node.value().get())
        && Plist::toValue(existing) == value)
        return;
    // The dictionary takes ownership of the node, hence release.
    plist_dict_set_item(persistent_.get(), key.c_str(), node.value().release());
    markDirty();
}

// A registered value shows through again afterwards: with 5 registered and 9 set, removing the key
// makes reads give 5. An absent key causes no write.
void UserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(mutex_);
    if (!plist_dict_get_item(persistent_.get(), key.c_str()))
        return;
    plist_dict_remove_item(persistent_.get(), key.c_str());
    markDirty();
}

int64_t UserDefaults::integerForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    // A missing key and a stored 0 look the same here; objectForKey tells them apart.
    return value ? integerFrom(*value) : 0;
}

void UserDefaults::setInteger(const std::string& key, int64_t value)
{
    setObject(key, Value(value));
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    return value && boolFrom(*value);
}

void UserDefaults::setBool(const std::string& key, bool value)
{
    setObject(key, Value(value));
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return std::nullopt;
    // Booleans become "1" or "0" and numbers their JSON text, such as "2.5". Arrays and
    // dictionaries have no string form and give nullopt, just like a missing key.
    switch (value->type()) {
    case Value::value_t::string:
        return value->get<std::string>();
    case Value::value_t::boolean:
        return value->get<bool>() ? "1" : "0";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
        return value->dump();
    default:
        return std::nullopt;
    }
}

}  // namespace kit
