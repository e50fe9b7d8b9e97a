#include "platform/script/views/ReactImageView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/views/PropValues.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"

namespace kit {
namespace {

// Beyond this many tiles a side, a repeated picture's tiles grow so that drawing stays bounded.
constexpr double maximumTilesASide = 256;

std::optional<ContentMode> contentModeFor(const std::string& resizeMode)
{
    if (resizeMode == "cover")
        return ContentMode::scaleAspectFill;
    if (resizeMode == "contain")
        return ContentMode::scaleAspectFit;
    if (resizeMode == "stretch")
        return ContentMode::scaleToFill;
    if (resizeMode == "center")
        return ContentMode::center;
    if (resizeMode == "repeat")
        return ContentMode::topLeft;
    return std::nullopt;
}

// The picture's size, shrunk (keeping its shape) to fit the box when it is larger: how "center" and
// "repeat" size it.
Size fittedDown(Size size, const Rect& box)
{
    if (size.width <= box.width() && size.height <= box.height())
        return size;
    const double scale = std::min(box.width() / size.width, box.height() / size.height);
    return {size.width * scale, size.height * scale};
}

}  // namespace

std::shared_ptr<ReactImageView> ReactImageView::create(int reactTag, ViewEventSink events,
                                                       std::shared_ptr<PictureLoader> loader)
{
    std::shared_ptr<ReactImageView> view(new ReactImageView(std::move(events), std::move(loader)));
    view->initWithFrame({});
    view->setTag(reactTag);
    view->setContentMode(ContentMode::scaleAspectFill);
    return view;
}

ReactImageView::ReactImageView(ViewEventSink events, std::shared_ptr<PictureLoader> loader)
    : ReactView("RCTImageView")
    , events_(std::move(events))
    , loader_(std::move(loader))
{
}

void ReactImageView::applyProp(const std::string& name, const Value& value)
{
    if (name == "source") {
        sources_ = ImageSource::listFrom(value, "RCTImageView " + std::to_string(reactTag()) + " source");
        scheduleReload();
    } else if (name == "defaultSource") {
        auto list = ImageSource::listFrom(value, "RCTImageView " + std::to_string(reactTag()) + " defaultSource");
        defaultSource_ = list.empty() ? std::nullopt : std::optional<ImageSource>(std::move(list.front()));
        defaultChanged_ = true;
    } else if (name == "resizeMode") {
        const std::string mode = PropValues::text(value).value_or("cover");
        if (const auto placement = contentModeFor(mode)) {
            resizeMode_ = mode;
            setContentMode(*placement);
        } else {
            log::warn("RCTImageView {}: expected a resizeMode of cover, contain, stretch, center or repeat, got {}; "
                      "cover is used",
                      reactTag(), toJSON(value));
            resizeMode_ = "cover";
            setContentMode(ContentMode::scaleAspectFill);
        }
    } else if (name == "tintColor") {
        tint_ = PropValues::color(value);
    } else if (name == "blurRadius") {
        blurRadius_ = std::max(0.0, PropValues::number(value).value_or(0));
    }
}

void ReactImageView::propsDidChange()
{
    // Rounded corners always clip the picture, whatever its overflow says.
    bool rounded = false;
    for (const auto& [name, value] : props().items())
        if (name.rfind("border", 0) == 0 && name.size() > 6 && name.find("Radius") != std::string::npos)
            rounded = rounded || PropValues::number(value).value_or(0) > 0;
    if (rounded)
        setClipsToBounds(true);
    if (std::exchange(defaultChanged_, false))
        loadDefault();
}

void ReactImageView::scheduleReload()
{
    if (reloadScheduled_)
        return;
    reloadScheduled_ = true;
    MainQueue::async([weak = weak_from_this()] {
        if (auto self = std::static_pointer_cast<ReactImageView>(weak.lock()))
            self->reload();
    });
}

void ReactImageView::layoutSubviews()
{
    ReactView::layoutSubviews();
    // Another size may suit another of the variants.
    if (sources_.size() > 1)
        scheduleReload();
}

void ReactImageView::reload()
{
    reloadScheduled_ = false;
    auto chosen = ImageSource::best(sources_, bounds().size, Screen::mainScreen().scale());
    if (chosen == current_)
        return;
    current_ = std::move(chosen);
    const std::uint64_t generation = ++generation_;
    image_ = nullptr;
    setNeedsDisplay();
    if (!current_)
        return;
    send("onLoadStart", "topLoadStart", Value::object());
    const ImageSource source = *current_;
    loader_->load(source.uri, source.headers,
                  [weak = weak_from_this(), generation, source](Result<PictureLoader::Picture> picture) {
                      auto self = std::static_pointer_cast<ReactImageView>(weak.lock());
                      if (!self || self->generation_ != generation)
                          return;
                      self->finish(source, picture);
                  });
}

void ReactImageView::loadDefault()
{
    if (defaultSource_ == currentDefault_)
        return;
    currentDefault_ = defaultSource_;
    const std::uint64_t generation = ++defaultGeneration_;
    defaultImage_ = nullptr;
    setNeedsDisplay();
    if (!currentDefault_)
        return;
    const ImageSource source = *currentDefault_;
    loader_->load(source.uri, source.headers,
                  [weak = weak_from_this(), generation, source](Result<PictureLoader::Picture> picture) {
                      auto self = std::static_pointer_cast<ReactImageView>(weak.lock());
                      if (!self || self->defaultGeneration_ != generation)
                          return;
                      if (!picture) {
                          log::warn("RCTImageView {}: the default picture {} cannot be shown: {}", self->reactTag(),
                                    PictureLoader::shown(source.uri), picture.error());
                          return;
                      }
                      const auto& value = picture.value();
                      self->defaultImage_ = std::make_shared<const Image>(
                          "", Size{value.size.width / source.scale, value.size.height / source.scale}, source.scale,
                          value.content);
                      self->setNeedsDisplay();
                  });
}

void ReactImageView::finish(const ImageSource& source, const Result<PictureLoader::Picture>& picture)
{
    if (!picture) {
        log::warn("RCTImageView {}: the picture {} cannot be shown: {}", reactTag(), PictureLoader::shown(source.uri),
                  picture.error());
        send("onError", "topError", {{"error", picture.error()}});
        send("onLoadEnd", "topLoadEnd", Value::object());
        return;
    }
    // A picture made for a scale of 2 or 3 has that many pixels a point.
    const auto& value = picture.value();
    const Size points{value.size.width / source.scale, value.size.height / source.scale};
    image_ = std::make_shared<const Image>("", points, source.scale, value.content);
    setNeedsDisplay();
    send("onLoad", "topLoad", {{"source", {{"width", points.width}, {"height", points.height}, {"uri", source.uri}}}});
    send("onLoadEnd", "topLoadEnd", Value::object());
}

void ReactImageView::send(const char* prop, const char* event, Value body) const
{
    if (!events_ || !PropValues::boolean(props().value(prop, Value())).value_or(false))
        return;
    events_(reactTag(), event, std::move(body));
}

Value ReactImageView::description() const
{
    Value description = ReactView::description();
    if (current_)
        description["source"] = PictureLoader::shown(current_->uri);
    if (image_)
        description["picture"] = {{"width", image_->size().width}, {"height", image_->size().height}};
    return description;
}

void ReactImageView::draw(Painter& painter) const
{
    ReactView::draw(painter);
    const ImagePtr shown = blurredIfAsked(shownImage());
    if (!shown || shown->size().width <= 0 || shown->size().height <= 0)
        return;
    const Rect box{0, 0, bounds().width(), bounds().height()};
    if (resizeMode_ == "repeat") {
        drawRepeated(painter, *shown);
        return;
    }
    if (resizeMode_ == "center") {
        const Size size = fittedDown(shown->size(), box);
        paint(painter, *shown, {box.midX() - size.width / 2, box.midY() - size.height / 2, size.width, size.height});
        return;
    }
    paint(painter, *shown, placeContent(contentMode(), shown->size(), box));
}

void ReactImageView::paint(Painter& painter, const Image& image, const Rect& rect) const
{
    if (tint_)
        painter.drawImage(image, rect, *tint_);
    else
        painter.drawImage(image, rect);
}

ImagePtr ReactImageView::blurredIfAsked(const ImagePtr& image) const
{
    if (!image || !(blurRadius_ > 0))
        return image;
    // Blurred once per picture and radius, not once per frame.
    if (blurredFrom_.lock() != image || blurredRadius_ != blurRadius_) {
        blurredFrom_ = image;
        blurredRadius_ = blurRadius_;
        blurred_ = Image::blurred(*image, blurRadius_);
    }
    return blurred_ ? blurred_ : image;
}

void ReactImageView::drawRepeated(Painter& painter, const Image& image) const
{
    const Rect box{0, 0, bounds().width(), bounds().height()};
    if (box.isEmpty())
        return;
    Size tile = fittedDown(image.size(), box);
    tile.width = std::max(tile.width, box.width() / maximumTilesASide);
    tile.height = std::max(tile.height, box.height() / maximumTilesASide);
    // The view's own drawing is clipped to its bounds, so the last row and column may overhang.
    for (double y = 0; y < box.height(); y += tile.height)
        for (double x = 0; x < box.width(); x += tile.width)
            paint(painter, image, {x, y, tile.width, tile.height});
}

}  // namespace kit
