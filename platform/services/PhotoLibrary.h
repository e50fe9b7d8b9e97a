#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/SerialQueue.h"

namespace kit {

class AlertController;
class UserDefaults;

// The phone's values for whether the app may save to the photo album.
enum PHAuthorizationStatus : long {
    PHAuthorizationStatusNotDetermined = 0,
    PHAuthorizationStatusRestricted = 1,
    PHAuthorizationStatusDenied = 2,
    PHAuthorizationStatusAuthorized = 3,
};

// The photo album: pictures saved as files in a directory of their own (Talvenor's pictures
// directory in the app), and the user's answer to whether the app may save there, asked once with an
// alert and kept in the user defaults. Authorisation is main thread only (it presents the alert);
// saving may be asked from any thread and writes on the library's own queue; every completion runs
// on the main queue.
class PhotoLibrary : public std::enable_shared_from_this<PhotoLibrary> {
public:
    // The app's library: Paths::picturesDirectory() and the standard user defaults, made on first use
    // unless one was installed.
    static std::shared_ptr<PhotoLibrary> shared();
    // Puts a library in the place of the app's one (tests); nullptr goes back to the app's own.
    static void install(std::shared_ptr<PhotoLibrary> library);
    static std::shared_ptr<PhotoLibrary> create(std::filesystem::path directory, std::shared_ptr<UserDefaults> defaults);
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    // The kept answer; not determined until the user has answered. A kept value that is not one of
    // the four is logged and read as not determined.
    PHAuthorizationStatus authorizationStatus() const;
    // Asks the user with an alert over the key window's topmost controller when nothing is kept yet,
    // then keeps the answer. A request made while the alert is up waits for the same answer. Without
    // a controller to present the alert on, the handler gets "not determined" and nothing is kept.
    void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);

    // Writes the picture file's bytes to a new file of the directory (made when missing), named after
    // the time with the format's extension, atomically. Bytes of no known picture format (PNG, JPEG,
    // GIF, WebP, BMP, TIFF) are refused. The completion gets the file, or why nothing was saved.
    void saveImageData(std::string data, std::function<void(Result<std::filesystem::path>)> completion = {});

    const std::filesystem::path& directory() const { return directory_; }
    // The user-defaults key the answer is kept under.
    static constexpr char authorizationStatusKey[] = "TalvenorPhotoLibraryAuthorizationStatus";

private:
    PhotoLibrary(std::filesystem::path directory, std::shared_ptr<UserDefaults> defaults);
    void answer(PHAuthorizationStatus status, bool keep);

    const std::filesystem::path directory_;
    const std::shared_ptr<UserDefaults> defaults_;
    // Main thread.
    std::vector<std::function<void(PHAuthorizationStatus)>> waiting_;
    std::weak_ptr<AlertController> question_;
    // Last, so queued writes finish while everything else is still there.
    SerialQueue queue_{"kit.photolibrary"};
};

}  // namespace kit
