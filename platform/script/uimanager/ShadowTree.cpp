#include "platform/script/uimanager/ShadowTree.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/script/uimanager/LayoutProps.h"
#include "platform/script/uimanager/TextAttributes.h"
#include "platform/script/views/PropValues.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextMeasure.h"

namespace kit {

namespace {

// A modal host takes no place in its parent's layout, and its content is laid out as a root of its own.
enum class Kind { box, text, virtualText, textInput, modalHost };

Kind kindFor(const std::string& viewName)
{
    if (viewName == "RCTText")
        return Kind::text;
    if (viewName == "RCTSinglelineTextInputView" || viewName == "RCTMultilineTextInputView")
        return Kind::textInput;
    if (viewName == "RCTRawText" || viewName == "RCTVirtualText")
        return Kind::virtualText;
    if (viewName == "RCTModalHostView")
        return Kind::modalHost;
    return Kind::box;
}

// Native views whose size is their own, as the phone's controls are, where the style gives none.
std::optional<Size> ownSizeOf(const std::string& viewName)
{
    if (viewName == "RCTSwitch")
        return Switch::size;
    return std::nullopt;
}

YGSize measureOwnSize(YGNodeConstRef yoga, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode)
{
    const auto* size = static_cast<const Size*>(YGNodeGetContext(yoga));
    return {widthMode == YGMeasureModeExactly ? width : static_cast<float>(size->width),
            heightMode == YGMeasureModeExactly ? height : static_cast<float>(size->height)};
}

bool isText(Kind kind)
{
    return kind == Kind::text || kind == Kind::virtualText;
}

}  // namespace

struct ShadowTree::Node {
    ShadowTree* tree = nullptr;
    Kind kind = Kind::box;
    int tag = 0;
    int rootTag = 0;
    int parent = 0;
    std::vector<int> children;
    YGNodeRef yoga = nullptr;
    // A native view's own size (ownSizeOf), measured when the style gives it none.
    std::optional<Size> ownSize;
    // Where the view was when last laid out; none before its first layout.
    std::optional<Frame> frame;
    // A text's or span's props as they stand, for its paragraph.
    Value props = Value::object();
    bool onLayout = false;
    bool multiline = false;

    // Dropping the map entry is what frees the Yoga node, so yoga must be set right after a Node
    // is made.
    ~Node() { YGNodeFree(yoga); }
};

ShadowTree::ShadowTree(double pointScale)
    : config_(YGConfigNew())
{
    // Frames land on whole pixels of the screen, as on a phone.
    YGConfigSetPointScaleFactor(config_, static_cast<float>(pointScale));
    // Laid out as React Native lays out on phones: with Yoga's errata kept, among them a child's flex
    // basis stretched to the room its parent has, which lets a scroll view in an unsized view scroll.
    YGConfigSetErrata(config_, YGErrataAll);
}

ShadowTree::~ShadowTree()
{
    // The Yoga nodes were made with this config and refer to it, so they must be gone before it is
    // freed.
    nodes_.clear();
    YGConfigFree(config_);
}

void ShadowTree::setRoot(int rootTag, double width, double height)
{
    // An existing root keeps its Yoga node and children and just gets the new size, so this also
    // serves for resizing.
    auto& root = nodes_[rootTag];
    if (!root) {
        root = std::make_unique<Node>();
        root->tag = rootTag;
        root->rootTag = rootTag;
        root->yoga = YGNodeNewWithConfig(config_);
    }
    YGNodeStyleSetWidth(root->yoga, static_cast<float>(width));
    YGNodeStyleSetHeight(root->yoga, static_cast<float>(height));
}

void ShadowTree::removeRoot(int rootTag)
{
    if (find(rootTag, "removeRootView"))
        purge(rootTag);
}

bool ShadowTree::createView(int tag, const std::string& viewName, int rootTag, const Value& props)
{
    if (nodes_.count(tag)) {
        log::error("UIManager.createView: tag {} is in use already; {} is not made", tag, viewName);
        return false;
    }
    if (!find(rootTag, "createView"))
        return false;
    auto node = std::make_unique<Node>();
    node->tree = this;
    node->kind = kindFor(viewName);
    node->tag = tag;
    node->rootTag = rootTag;
    node->yoga = YGNodeNewWithConfig(config_);
    if (node->kind == Kind::text || node->kind == Kind::textInput) {
        YGNodeSetContext(node->yoga, node.get());
        YGNodeSetMeasureFunc(node->yoga, node->kind == Kind::text ? &ShadowTree::measureText : &ShadowTree::measureTextInput);
        node->multiline = viewName == "RCTMultilineTextInputView";
    } else if ((node->ownSize = ownSizeOf(viewName))) {
        YGNodeSetContext(node->yoga, &*node->ownSize);
        YGNodeSetMeasureFunc(node->yoga, &measureOwnSize);
    }
    nodes_[tag] = std::move(node);
    return updateView(tag, props);
}

bool ShadowTree::updateView(int tag, const Value& props)
{
    Node* node = find(tag, "updateView");
    if (!node)
        return false;
    if (!props.is_object()) {
        if (props.is_null())
            return true;
        log::error("UIManager.updateView: the props of view {} are a {}, not an object; nothing changes", tag,
                   props.type_name());
        return false;
    }
    for (const auto& [name, value] : props.items()) {
        applyLayoutProp(node->yoga, name, value);
        if (name == "onLayout")
            node->onLayout = value.is_boolean() && value.get<bool>();
        if (!isText(node->kind) && node->kind != Kind::textInput)
            continue;
        if (value.is_null())
            node->props.erase(name);
        else
            node->props[name] = value;
    }
    if (node->kind == Kind::textInput)
        YGNodeMarkDirty(node->yoga);
    else if (isText(node->kind))
        textChanged(*node);
    return true;
}

bool ShadowTree::setChildren(int containerTag, const std::vector<int>& childTags)
{
    Node* container = find(containerTag, "setChildren");
    if (!container)
        return false;
    for (int tag : childTags) {
        const Node* child = find(tag, "setChildren");
        if (!child)
            return false;
        if (child->parent || tag == containerTag) {
            log::error("UIManager.setChildren: view {} cannot become a child of {}: it has a place already", tag,
                       containerTag);
            return false;
        }
    }
    for (int tag : container->children)
        nodes_.at(tag)->parent = 0;
    container->children = childTags;
    for (int tag : childTags)
        nodes_.at(tag)->parent = containerTag;
    syncYogaChildren(*container);
    if (isText(container->kind))
        textChanged(*container);
    return true;
}

bool ShadowTree::manageChildren(int containerTag, const std::vector<int>& moveFromIndices,
                                const std::vector<int>& moveToIndices, const std::vector<int>& addChildTags,
                                const std::vector<int>& addAtIndices, const std::vector<int>& removeAtIndices)
{
    Node* container = find(containerTag, "manageChildren");
    if (!container)
        return false;
    const auto refuse = [&](const std::string& why) {
        log::error("UIManager.manageChildren of {}: {}; nothing changes", containerTag, why);
        return false;
    };
    if (moveFromIndices.size() != moveToIndices.size() || addChildTags.size() != addAtIndices.size())
        return refuse("the index lists do not pair up");
    const int count = static_cast<int>(container->children.size());
    std::set<int> leaving;
    for (int index : moveFromIndices) {
        if (index < 0 || index >= count || !leaving.insert(index).second)
            return refuse("move from index " + std::to_string(index) + " is named twice or past its " +
                          std::to_string(count) + " children");
    }
    for (int index : removeAtIndices) {
        if (index < 0 || index >= count || !leaving.insert(index).second)
            return refuse("remove index " + std::to_string(index) + " is named twice or past its " +
                          std::to_string(count) + " children");
    }
    for (int tag : addChildTags) {
        const Node* child = find(tag, "manageChildren");
        if (!child)
            return false;
        if (child->parent || tag == containerTag)
            return refuse("view " + std::to_string(tag) + " has a place already");
    }
    // Where each child goes, by its new index.
    std::map<int, int> arriving;
    for (std::size_t i = 0; i < moveToIndices.size(); ++i)
        arriving[moveToIndices[i]] = container->children[static_cast<std::size_t>(moveFromIndices[i])];
    for (std::size_t i = 0; i < addAtIndices.size(); ++i) {
        if (!arriving.emplace(addAtIndices[i], addChildTags[i]).second)
            return refuse("two children go to index " + std::to_string(addAtIndices[i]));
    }
    std::vector<int> staying;
    for (int index = 0; index < count; ++index) {
        if (!leaving.count(index))
            staying.push_back(container->children[static_cast<std::size_t>(index)]);
    }
    const std::size_t finalCount = staying.size() + arriving.size();
    for (const auto& [index, tag] : arriving) {
        if (index < 0 || static_cast<std::size_t>(index) >= finalCount)
            return refuse("index " + std::to_string(index) + " is past its " + std::to_string(finalCount) +
                          " children to be");
    }

    std::vector<int> removed;
    for (int index : removeAtIndices)
        removed.push_back(container->children[static_cast<std::size_t>(index)]);
    std::vector<int> children = staying;
    for (const auto& [index, tag] : arriving)
        children.insert(children.begin() + index, tag);
    container->children = std::move(children);
    for (int tag : container->children)
        nodes_.at(tag)->parent = containerTag;
    syncYogaChildren(*container);
    for (int tag : removed)
        purge(tag);
    if (isText(container->kind))
        textChanged(*container);
    return true;
}

std::vector<ShadowTree::LaidOut> ShadowTree::layout(int rootTag)
{
    Node* root = find(rootTag, "layout");
    // Only the top of a tree may be laid out: a tag that belongs under another root, or that has a
    // parent, gives an empty result.
    if (!root || root->rootTag != rootTag || root->parent)
        return {};
    // No available size is passed because setRoot already gave the root its width and height as
    // styles.
    YGNodeCalculateLayout(root->yoga, YGUndefined, YGUndefined, YGDirectionLTR);
    std::vector<LaidOut> changes;
    // Starts at the children, so the root's own frame is never reported.
    for (int tag : root->children)
        collectChanges(*nodes_.at(tag), changes);
    return changes;
}

bool ShadowTree::contains(int tag) const
{
    return nodes_.count(tag) > 0;
}

// Gives a copy, and an empty list for an unknown tag without logging, unlike find.
std::vector<int> ShadowTree::childrenOf(int tag) const
{
    const auto found = nodes_.find(tag);
    return found == nodes_.end() ? std::vector<int>{} : found->second->children;
}

// The command name is used for the log line alone. Callers must test for null and stop.
ShadowTree::Node* ShadowTree::find(int tag, const char* command) const
{
    const auto found = nodes_.find(tag);
    if (found != nodes_.end())
        return found->second.get();
    log::error("UIManager.{}: there is no view {}; nothing changes", command, tag);
    return nullptr;
}

void ShadowTree::purge(int tag)
{
    const auto found = nodes_.find(tag);
    if (found == nodes_.end())
        return;
    for (int child : std::vector(found->second->children))
        purge(child);
    removed_.push_back(tag);
    changedTexts_.erase(tag);
    if (const int parent = found->second->parent; parent && nodes_.count(parent)) {
        auto& siblings = nodes_.at(parent)->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), tag), siblings.end());
    }
    nodes_.erase(found);
}

void ShadowTree::syncYogaChildren(Node& node)
{
    YGNodeRemoveAllChildren(node.yoga);
    // A text measures its spans itself; spans take no place of their own. A modal host's content is
    // laid out apart, at the window's size.
    if (node.kind != Kind::box)
        return;
    // Yoga measures a view of its own size, which leaves no room for children in its layout.
    if (node.ownSize) {
        if (!node.children.empty())
            log::warn("UIManager: view {} has a size of its own and takes no children; they are not laid out",
                      node.tag);
        return;
    }
    std::size_t index = 0;
    for (int tag : node.children) {
        const Node& child = *nodes_.at(tag);
        if (child.kind != Kind::virtualText)
            YGNodeInsertChild(node.yoga, child.yoga, index++);
    }
}

void ShadowTree::textChanged(Node& node)
{
    Node* text = &node;
    while (text && text->kind == Kind::virtualText)
        text = text->parent ? nodes_.at(text->parent).get() : nullptr;
    if (!text || text->kind != Kind::text)
        return;
    YGNodeMarkDirty(text->yoga);
    changedTexts_.insert(text->tag);
}

void ShadowTree::appendSpans(const Node& node, const AttributedText::Span& style, AttributedText& text) const
{
    AttributedText::Span span = TextAttributes::spanStyle(style, node.props);
    if (node.kind == Kind::virtualText) {
        if (const auto background = node.props.find("backgroundColor"); background != node.props.end())
            span.backgroundColor = PropValues::color(*background);
        if (const auto raw = node.props.find("text"); raw != node.props.end() && raw->is_string()) {
            span.text = raw->get<std::string>();
            text.spans.push_back(span);
            span.text.clear();
        }
    }
    for (int tag : node.children)
        appendSpans(*nodes_.at(tag), span, text);
}

YGSize ShadowTree::measureText(YGNodeConstRef yoga, float width, YGMeasureMode widthMode, float, YGMeasureMode)
{
    const auto* node = static_cast<const Node*>(YGNodeGetContext(yoga));
    const auto content = node->tree->textContent(node->tag);
    if (!content)
        return {0, 0};
    const double maxWidth = widthMode == YGMeasureModeUndefined || !(width > 0) ? 0 : width;
    const Size size = measureAttributedText(content->text, maxWidth);
    const double fitted = widthMode == YGMeasureModeExactly ? width : size.width;
    return {static_cast<float>(widthMode == YGMeasureModeAtMost ? std::min<double>(fitted, width) : fitted),
            static_cast<float>(size.height)};
}

YGSize ShadowTree::measureTextInput(YGNodeConstRef yoga, float width, YGMeasureMode widthMode, float, YGMeasureMode)
{
    // As tall as its text (or placeholder) wraps, at least one line: a single line is one line high.
    const auto* node = static_cast<const Node*>(YGNodeGetContext(yoga));
    AttributedText paragraph;
    AttributedText::Span span = TextAttributes::spanStyle({}, node->props);
    const auto text = PropValues::text(PropValues::prop(node->props, "text"));
    const auto placeholder = PropValues::text(PropValues::prop(node->props, "placeholder"));
    span.text = text && !text->empty() ? *text : placeholder.value_or("");
    if (!node->multiline)
        std::replace(span.text.begin(), span.text.end(), '\n', ' ');
    paragraph.spans = {span};
    TextAttributes::applyParagraphProps(paragraph, node->props);
    paragraph.numberOfLines = node->multiline ? 0 : 1;
    const double maxWidth = !node->multiline || widthMode == YGMeasureModeUndefined || !(width > 0) ? 0 : width;
    const Size size = measureAttributedText(paragraph, maxWidth);
    const double lineHeight = caretRectInText(paragraph, 0, 0).height();
    const double fitted = widthMode == YGMeasureModeExactly ? width : size.width;
    return {static_cast<float>(widthMode == YGMeasureModeAtMost ? std::min<double>(fitted, width) : fitted),
            static_cast<float>(std::max(size.height, lineHeight))};
}

bool ShadowTree::setLocalText(int tag, const std::string& text)
{
    const auto found = nodes_.find(tag);
    if (found == nodes_.end() || found->second->kind != Kind::textInput)
        return false;
    found->second->props["text"] = text;
    YGNodeMarkDirty(found->second->yoga);
    return true;
}

bool ShadowTree::isVirtual(int tag) const
{
    const auto found = nodes_.find(tag);
    return found != nodes_.end() && found->second->kind == Kind::virtualText;
}

std::vector<int> ShadowTree::nativeChildrenOf(int tag) const
{
    std::vector<int> children;
    const auto found = nodes_.find(tag);
    if (found == nodes_.end() || isText(found->second->kind))
        return children;
    for (int child : found->second->children)
        if (!isVirtual(child))
            children.push_back(child);
    return children;
}

std::vector<int> ShadowTree::takeChangedTexts()
{
    std::vector<int> changed(changedTexts_.begin(), changedTexts_.end());
    changedTexts_.clear();
    return changed;
}

std::optional<ShadowTree::TextContent> ShadowTree::textContent(int tag) const
{
    const auto found = nodes_.find(tag);
    if (found == nodes_.end() || found->second->kind != Kind::text)
        return std::nullopt;
    const Node& node = *found->second;
    TextContent content;
    TextAttributes::applyParagraphProps(content.text, node.props);
    appendSpans(node, AttributedText::Span{}, content.text);
    const auto inset = [&](YGEdge edge) {
        return static_cast<double>(YGNodeLayoutGetPadding(node.yoga, edge) + YGNodeLayoutGetBorder(node.yoga, edge));
    };
    content.top = inset(YGEdgeTop);
    content.left = inset(YGEdgeLeft);
    content.bottom = inset(YGEdgeBottom);
    content.right = inset(YGEdgeRight);
    return content;
}

std::vector<int> ShadowTree::takeRemoved()
{
    return std::exchange(removed_, {});
}

bool ShadowTree::wantsLayoutEvents(int tag) const
{
    const auto found = nodes_.find(tag);
    return found != nodes_.end() && found->second->onLayout;
}

std::optional<ShadowTree::Frame> ShadowTree::frame(int tag) const
{
    const auto found = nodes_.find(tag);
    if (found == nodes_.end())
        return std::nullopt;
    return found->second->frame;
}

std::optional<ShadowTree::Frame> ShadowTree::frameInRoot(int tag) const
{
    auto frame = this->frame(tag);
    if (!frame)
        return std::nullopt;
    // Up to the root view, or to the modal host whose content is a root of its own.
    for (int parent = parentOf(tag);
         parent && nodes_.at(parent)->rootTag != parent && nodes_.at(parent)->kind != Kind::modalHost;
         parent = parentOf(parent)) {
        const auto outer = this->frame(parent);
        if (!outer)
            return std::nullopt;
        frame->x += outer->x;
        frame->y += outer->y;
    }
    return frame;
}

int ShadowTree::parentOf(int tag) const
{
    const auto found = nodes_.find(tag);
    return found == nodes_.end() ? 0 : found->second->parent;
}

void ShadowTree::collectChanges(Node& node, std::vector<LaidOut>& changes)
{
    const Frame frame{YGNodeLayoutGetLeft(node.yoga), YGNodeLayoutGetTop(node.yoga), YGNodeLayoutGetWidth(node.yoga),
                      YGNodeLayoutGetHeight(node.yoga)};
    if (node.frame != frame) {
        node.frame = frame;
        changes.push_back({node.tag, frame});
    }
    YGNodeSetHasNewLayout(node.yoga, false);
    if (isText(node.kind))
        return;
    for (int tag : node.children) {
        if (isVirtual(tag))
            continue;
        Node& child = *nodes_.at(tag);
        // Its own root, filling the window unless its style sizes it.
        if (node.kind == Kind::modalHost)
            YGNodeCalculateLayout(child.yoga, static_cast<float>(windowSize_.first),
                                  static_cast<float>(windowSize_.second), YGDirectionLTR);
        collectChanges(child, changes);
    }
}

void ShadowTree::setWindowSize(double width, double height)
{
    windowSize_ = {width, height};
}

}  // namespace kit
