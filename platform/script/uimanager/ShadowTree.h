#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <yoga/Yoga.h>

#include "platform/foundation/Value.h"
#include "platform/ui/AttributedText.h"

namespace kit {

// The UI manager's shadow tree: a node for each native view the script layer makes, under the React
// tag it gives, with a Yoga node styled from the view's layout props; each root view is laid out at the
// size the host gives it. It follows the UI manager's commands as React Native's renderer sends them
// (createView, updateView, setChildren, manageChildren) and answers, after each layout, the frames
// that changed. A command that names a tag it does not know, or indices out of range, changes nothing
// and is one log line. The shadow thread's; not thread-safe.
//
// Text is React Native's: an RCTText is a leaf of the layout, measured as the paragraph its nested
// RCTVirtualText and RCTRawText views make; those are virtual — they take no place of their own and
// have no native view. A text input is a leaf measured as its text, or its placeholder, in its font.
//
// A modal (RCTModalHostView) takes no place in its parent either: its content is shown over the whole
// window, so each of its children is laid out as a root of its own at the window's size.
class ShadowTree {
public:
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Frame&) const = default;
    };
    // A view's frame in its parent, in points.
    struct LaidOut {
        int tag;
        Frame frame;
    };
    // What an RCTText draws: its paragraph, inside its padding and border.
    struct TextContent {
        AttributedText text;
        double top = 0, left = 0, bottom = 0, right = 0;
    };

    // `pointScale`: the screen's pixels per point, to which frames are rounded.
    explicit ShadowTree(double pointScale = 1);
    ~ShadowTree();
    ShadowTree(const ShadowTree&) = delete;
    ShadowTree& operator=(const ShadowTree&) = delete;

    // A root view, laid out at width x height; setting it again changes its size.
    void setRoot(int rootTag, double width, double height);
    // Removes a root view with everything under it.
    void removeRoot(int rootTag);
    // The window's size, at which a modal's content is laid out from the next layout on.
    void setWindowSize(double width, double height);

    bool createView(int tag, const std::string& viewName, int rootTag, const Value& props);
    // Applies the layout props among `props`; the rest are the view's own.
    bool updateView(int tag, const Value& props);
    // The first children of a container that has none yet.
    bool setChildren(int containerTag, const std::vector<int>& childTags);
    // Moves children from one index to another, adds new ones at indices, and removes (with their
    // descendants) the ones at `removeAtIndices`; every index in the container's children as they were.
    bool manageChildren(int containerTag, const std::vector<int>& moveFromIndices,
                        const std::vector<int>& moveToIndices, const std::vector<int>& addChildTags,
                        const std::vector<int>& addAtIndices, const std::vector<int>& removeAtIndices);

    // Lays the root out: the views under it whose frame changed since they were last laid out, each
    // parent before its children.
    std::vector<LaidOut> layout(int rootTag);

    // What the user typed into a text input, which it is measured as until the script sets its text;
    // whether the view is a text input.
    bool setLocalText(int tag, const std::string& text);

    bool contains(int tag) const;
    std::vector<int> childrenOf(int tag) const;
    // Whether the view has no native view of its own (RCTRawText, RCTVirtualText).
    bool isVirtual(int tag) const;
    // The children that have native views: none for an RCTText.
    std::vector<int> nativeChildrenOf(int tag) const;
    // The text views whose paragraph or insets changed since this was last asked, laid out first.
    std::vector<int> takeChangedTexts();
    std::optional<TextContent> textContent(int tag) const;
    // The views dropped since this was last asked, descendants included.
    std::vector<int> takeRemoved();
    // Whether the script listens for the view's layout (its onLayout prop).
    bool wantsLayoutEvents(int tag) const;
    // The view's frame in its parent, and its origin in its root view (a modal's content is a root of
    // its own); none before it is laid out.
    std::optional<Frame> frame(int tag) const;
    std::optional<Frame> frameInRoot(int tag) const;
    int parentOf(int tag) const;

private:
    struct Node;

    Node* find(int tag, const char* command) const;
    // Drops the node and its descendants.
    void purge(int tag);
    // Makes the Yoga children of a node follow its children.
    void syncYogaChildren(Node& node);
    void collectChanges(Node& node, std::vector<LaidOut>& changes);
    // The paragraph or insets of the text the node is part of changed.
    void textChanged(Node& node);
    void appendSpans(const Node& node, const AttributedText::Span& style, AttributedText& text) const;
    static YGSize measureText(YGNodeConstRef yoga, float width, YGMeasureMode widthMode, float height,
                              YGMeasureMode heightMode);
    static YGSize measureTextInput(YGNodeConstRef yoga, float width, YGMeasureMode widthMode, float height,
                                   YGMeasureMode heightMode);

    YGConfigRef config_;
    std::unordered_map<int, std::unique_ptr<Node>> nodes_;
    std::set<int> changedTexts_;
    std::vector<int> removed_;
    std::pair<double, double> windowSize_{0, 0};
};

}  // namespace kit
