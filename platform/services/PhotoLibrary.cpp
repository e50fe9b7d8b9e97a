/*
 * Answers two kinds of request. requestAuthorization either reports the answer kept in the user
 * defaults or collects handlers in waiting_ while one alert is up, and answer() then empties that
 * list. saveImageData checks the format of the bytes, writes them on queue_ and reports back
 * through the main queue. The two share no mutable state: waiting_ and question_ belong to the
 * main thread, while a write works on its own copy of the directory path.
 */
#include "platform/services/PhotoLibrary.h"

#include <fmt/format.h>
#include <time.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// Bounds the search in writePicture: the plain name first, then the suffixes _2 up to _1000.
constexpr int maximumNameTries = 1000;

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold sharedMutex() while they use the returned reference.
std::shared_ptr<PhotoLibrary>& installed()
{
    static std::shared_ptr<PhotoLibrary> library;
    return library;
}

// The file extension for a picture file's bytes.
std::optional<std::string_view> pictureExtension(std::string_view bytes)
{
    const auto format = Image::formatOf(bytes);
    return format == "jpeg" ? "jpg" : format;
}

std::string timeStamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 at 07:08:09 local time gives
    // 20240305_070809.
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

// On the library's queue, which is the only writer of the directory, so a name found free stays free.
Result<fs::path> writePicture(const fs::path& directory, const std::string& data, std::string_view extension)
{
    if (auto made = Paths::createDirectory(directory); !made)
        return Result<fs::path>::failure(made.error());
    const std::string stem = "Talvenor_" + timeStamp();
    for (int attempt = 1; attempt <= maximumNameTries; ++attempt) {
        const std::string name = attempt == 1 ? fmt::format("{}.{}", stem, extension)
                                              : fmt::format("{}_{}.{}", stem, attempt, extension);
        const fs::path target = directory / name;
        std::error_code error;
        // A check that fails counts as a taken name, so nothing is written where a file might
        // already be; if every check fails, the loop runs out and the failure below is returned.
        if (fs::exists(target, error) || error)
            continue;
        if (auto written = AtomicFile::write(target, data, false); !written)
            return Result<fs::path>::failure(written.error());
        return target;
    }
    return Result<fs::path>::failure(
        fmt::format("no free file name for {} in {} after {} tries", stem, directory.string(), maximumNameTries));
}

}  // namespace

std::shared_ptr<PhotoLibrary> PhotoLibrary::shared()
{
    std::lock_guard lock(sharedMutex());
    auto& library = installed();
    // Checked and made under one lock, so two first callers get the same library. After
    // install(nullptr) the next call makes a new one.
    if (!library)
        library = create(Paths::picturesDirectory(), UserDefaults::standard());
    return library;
}

void PhotoLibrary::install(std::shared_ptr<PhotoLibrary> library)
{
    std::lock_guard lock(sharedMutex());
    installed() = std::move(library);
}

std::shared_ptr<PhotoLibrary> PhotoLibrary::create(fs::path directory, std::shared_ptr<UserDefaults> defaults)
{
    return std::shared_ptr<PhotoLibrary>(new PhotoLibrary(std::move(directory), std::move(defaults)));
}

PhotoLibrary::PhotoLibrary(fs::path directory, std::shared_ptr<UserDefaults> defaults)
    : directory_(std::move(directory))
    , defaults_(std::move(defaults))
{
}

PHAuthorizationStatus PhotoLibrary::authorizationStatus() const
{
    const auto kept = defaults_ ? defaults_->objectForKey(authorizationStatusKey) : std::nullopt;
    if (!kept)
        return PHAuthorizationStatusNotDetermined;
    if (kept->is_number_integer()) {
        // The range is tested before the cast: 2 comes back as denied, while 7 or the string "2"
        // ends at the warning.
        const auto value = kept->get<long long>();
        if (value >= PHAuthorizationStatusNotDetermined && value <= PHAuthorizationStatusAuthorized)
            return static_cast<PHAuthorizationStatus>(value);
    }
    // The replace handler keeps dump from throwing on invalid UTF-8 in the kept value.
    log::warn("photo library: the kept answer {} is not a status from 0 to 3; taken as not determined",
              kept->dump(-1, ' ', false, Value::error_handler_t::replace));
    return PHAuthorizationStatusNotDetermined;
}

void PhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler)
{
    // Even a known answer goes through the main queue, so the handler does not run inside this
    // call.
    if (const auto status = authorizationStatus(); status != PHAuthorizationStatusNotDetermined) {
        MainQueue::async([handler = std::move(handler), status] {
            if (handler)
                handler(status);
        });
        return;
    }
    // Added before anything can fail, so the calls to answer below reach this handler too.
    waiting_.push_back(std::move(handler));
    // An alert that is gone or no longer presented does not block a new question; handlers still
    // waiting from it then get the new alert's answer.
    if (auto shown = question_.lock(); shown && shown->presentingViewController())
        return;

    auto over = Window::topPresentedController();
    if (!over) {
        log::warn("photo library: no controller on screen to ask over; saving stays not determined");
        answer(PHAuthorizationStatusNotDetermined, false);
        return;
    }
    auto alert = AlertController::create("允许 Talvenor 保存图片到相册？", "图片会保存到“图片”里的 Talvenor 文件夹。",
                                         UIAlertControllerStyleAlert);
    std::weak_ptr<PhotoLibrary> weak = weak_from_this();
    alert->addAction(AlertAction::create("不允许", UIAlertActionStyleCancel, [weak](const auto&) {
        if (auto library = weak.lock())
            library->answer(PHAuthorizationStatusDenied, true);
    }));
    alert->addAction(AlertAction::create("允许", UIAlertActionStyleDefault, [weak](const auto&) {
        if (auto library = weak.lock())
            library->answer(PHAuthorizationStatusAuthorized, true);
    }));
    question_ = alert;
    over->presentViewController(alert, true);
    // Without this check, a presentation that did not happen would leave the handlers in waiting_
    // with no button to release them. Nothing is kept, so a later request asks again.
    if (!alert->presentingViewController()) {
        log::warn("photo library: the question could not be put on screen; saving stays not determined");
        answer(PHAuthorizationStatusNotDetermined, false);
    }
}

void PhotoLibrary::answer(PHAuthorizationStatus status, bool keep)
{
    // Stored before the handlers are queued, so one that reads authorizationStatus finds the new
    // answer.
    if (keep && defaults_)
        defaults_->setInteger(authorizationStatusKey, status);
    // Dropped so that the next request does not take the alert just answered for a question still
    // open.
    question_.reset();
    auto handlers = std::move(waiting_);
    waiting_.clear();
    for (auto& handler : handlers) {
        MainQueue::async([handler = std::move(handler), status] {
            if (handler)
                handler(status);
        });
    }
}

void PhotoLibrary::saveImageData(std::string data, std::function<void(Result<fs::path>)> completion)
{
    const auto extension = pictureExtension(data);
    if (!extension) {
        log::warn("photo library: {} bytes are not saved; expected a PNG, JPEG, GIF, WebP, BMP or TIFF file", data.size());
        MainQueue::async([completion = std::move(completion)] {
            if (completion)
                completion(Result<fs::path>::failure("not a picture file"));
        });
        return;
    }
    // The job captures no this: it works only on what is copied or moved into it here.
    queue_.async([directory = directory_, data = std::move(data), extension = *extension,
                  completion = std::move(completion)] {
        auto saved = writePicture(directory, data, extension);
        if (saved)
            log::info("photo library: saved a picture as {}", saved.value().string());
        else
            log::warn("photo library: the picture was not saved: {}", saved.error());
        MainQueue::async([completion, saved = std::move(saved)] {
            if (completion)
                completion(saved);
        });
    });
}

}  // namespace kit
