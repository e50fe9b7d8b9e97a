#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

namespace kit {

// The kit views for one drawing of a bundle's element tree, added to a container view: View elements
// become plain views that stack their children, Text elements labels, Button elements buttons, and
// WebView elements the web views the root view keeps from one drawing to the next (300 points high
// unless styled). Elements stack top to bottom, each as wide as its parent allows. Style keys read:
// backgroundColor, color ("#rgb", "#rrggbb", "#rrggbbaa" or a plain colour name), fontSize, padding,
// height, textAlign. Owned by the root view that drew it; main thread only.
class ScriptElementTree {
public:
    struct Hooks {
        // Gets the index of the pressed button's handler.
        std::function<void(int handler)> onPress;
        // The view a WebView element is drawn as; none leaves the element out.
        std::function<std::shared_ptr<View>(const Value& element)> webView;
    };

    ScriptElementTree(View& container, const Value& elements, Hooks hooks);
    // Takes its views out of the container, all but the web views, which belong to the root view.
    ~ScriptElementTree();
    ScriptElementTree(const ScriptElementTree&) = delete;
    ScriptElementTree& operator=(const ScriptElementTree&) = delete;

    // Frames every view for a container `width` wide; the height used comes back.
    double layout(double width);

    struct Node;

private:
    std::vector<Node> nodes_;
};

}  // namespace kit
