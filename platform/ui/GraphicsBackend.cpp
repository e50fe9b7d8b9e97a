#include "platform/ui/GraphicsBackend.h"

#include <atomic>
#include <mutex>

#include "platform/foundation/Log.h"

namespace kit {
namespace {

constexpr const char* installHint = "each program installs kit::CairoGraphicsBackend at the start of main";

// The backend of a process that installed none: every picture is none and all text measures 0x0,
// so views lay out empty instead of failing. Each picture asked for says so; text, which is measured
// at every layout, says it once.
class AbsentGraphicsBackend final : public GraphicsBackend {
public:
    std::optional<Picture> loadSVG(const std::string& name, const std::filesystem::path&) override
    {
        log::error("image: no image named \"{}\": no graphics backend is installed ({})", name, installHint);
        return std::nullopt;
    }
    std::optional<Picture> decodeBitmap(std::string_view bytes, std::string_view format) override
    {
        log::error("image: {} bytes of {} are not decoded: no graphics backend is installed ({})", bytes.size(),
                   format, installHint);
        return std::nullopt;
    }
    std::shared_ptr<const Image::Content> drawBitmap(int pixelWidth, int pixelHeight, double,
                                                     const std::function<void(Painter&)>&) override
    {
        log::error("image: cannot draw a {}x{} pixel bitmap: no graphics backend is installed ({})", pixelWidth,
                   pixelHeight, installHint);
        return nullptr;
    }
    std::shared_ptr<const Image::Content> drawBlurredBitmap(int pixelWidth, int pixelHeight, double scale, double,
                                                            const std::function<void(Painter&)>& draw) override
    {
        return drawBitmap(pixelWidth, pixelHeight, scale, draw);
    }
    Size measureAttributedText(const AttributedText& text, double maxWidth) override
    {
        return measureText(text.empty() ? std::string() : text.spans.front().text, Font("", 0), maxWidth, 0);
    }
    Rect caretRectInText(const AttributedText&, double, std::size_t) override { return {}; }
    std::size_t textOffsetAt(const AttributedText&, double, const Point&) override { return 0; }
    Size measureText(const std::string&, const Font&, double, int) override
    {
        if (!told_.exchange(true))
            log::error("text: all text measures 0x0: no graphics backend is installed ({})", installHint);
        return {0, 0};
    }

private:
    std::atomic<bool> told_{false};
};

// Read from any thread (pictures are decoded and text measured off the main thread), so each reader
// takes its own reference under the lock. Neither is ever destroyed: a thread may still draw while
// exit() runs the static destructors.
std::mutex& installedMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<GraphicsBackend>& installed()
{
    static auto* backend = new std::shared_ptr<GraphicsBackend>(std::make_shared<AbsentGraphicsBackend>());
    return *backend;
}

}  // namespace

void GraphicsBackend::install(std::shared_ptr<GraphicsBackend> backend)
{
    auto replacement = backend ? std::move(backend) : std::make_shared<AbsentGraphicsBackend>();
    std::lock_guard lock(installedMutex());
    installed().swap(replacement);
}

std::shared_ptr<GraphicsBackend> GraphicsBackend::shared()
{
    std::lock_guard lock(installedMutex());
    return installed();
}

}  // namespace kit
