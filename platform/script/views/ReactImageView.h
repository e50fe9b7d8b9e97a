#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/views/ImageSource.h"
#include "platform/script/views/PictureLoader.h"
#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"
#include "platform/ui/ContentMode.h"
#include "platform/ui/Image.h"

namespace kit {

// React Native's RCTImageView: shows the best of its `source` pictures for its size and the screen's
// scale (the `defaultSource` one until that has come), placed by `resizeMode`, in its `tintColor` when
// it has one, blurred by its `blurRadius`, and clipped by its corners, on RCTView's background and borders. Pictures come through a PictureLoader; the answer for a
// source the view has since left, or for a view that has gone, is dropped. It tells the script of
// each load (topLoadStart, topLoad, topError, topLoadEnd) when the script listens. Main thread only.
class ReactImageView : public ReactView {
public:
    static std::shared_ptr<ReactImageView> create(int reactTag, ViewEventSink events,
                                                  std::shared_ptr<PictureLoader> loader = PictureLoader::shared());

    // What is drawn: the source's picture once it has come, else the default source's, else none.
    ImagePtr shownImage() const { return image_ ? image_ : defaultImage_; }
    // The source being loaded or shown.
    const std::optional<ImageSource>& currentSource() const { return current_; }
    ContentMode placement() const { return contentMode(); }

    Value description() const override;
    void draw(Painter& painter) const override;
    void layoutSubviews() override;

protected:
    void applyProp(const std::string& name, const Value& value) override;
    void propsDidChange() override;

private:
    ReactImageView(ViewEventSink events, std::shared_ptr<PictureLoader> loader);

    // Picks the source again once the batch that changed the props (and the frames) is applied.
    void scheduleReload();
    void reload();
    void loadDefault();
    void finish(const ImageSource& source, const Result<PictureLoader::Picture>& picture);
    // Sends the event when the script listens for it (its `prop` is set).
    void send(const char* prop, const char* event, Value body) const;
    void drawRepeated(Painter& painter, const Image& image) const;
    // The picture, blurred when blurRadius asks.
    ImagePtr blurredIfAsked(const ImagePtr& image) const;
    // The picture as it is, or in the tint colour.
    void paint(Painter& painter, const Image& image, const Rect& rect) const;

    ViewEventSink events_;
    std::shared_ptr<PictureLoader> loader_;
    std::vector<ImageSource> sources_;
    std::optional<ImageSource> defaultSource_;
    std::optional<ImageSource> current_;
    std::optional<ImageSource> currentDefault_;
    // Bumped whenever a new load starts, so that a late answer for an earlier one is known.
    std::uint64_t generation_ = 0;
    std::uint64_t defaultGeneration_ = 0;
    ImagePtr image_;
    ImagePtr defaultImage_;
    // "cover", "contain", "stretch", "center" or "repeat".
    std::string resizeMode_ = "cover";
    // tintColor: the picture's shape in this colour.
    std::optional<Color> tint_;
    bool reloadScheduled_ = false;
    bool defaultChanged_ = false;
    // blurRadius, and the shown picture blurred by it (made when first drawn).
    double blurRadius_ = 0;
    mutable std::weak_ptr<const Image> blurredFrom_;
    mutable double blurredRadius_ = 0;
    mutable ImagePtr blurred_;
};

}  // namespace kit
