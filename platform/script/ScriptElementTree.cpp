/*
 * Turns the JSON description of a drawing into kit views and then stacks them. The constructor
 * walks the elements through buildAll and build, which call each other for nested View elements,
 * read the styles and leave out what they cannot draw. The resulting Node tree keeps styles and
 * views; layout walks it later with layoutAll and layoutNode, which return the heights used so
 * that a parent can size itself from its children. Nothing here frames a view before layout runs,
 * and layout can run again for another width without rebuilding.
 */
#include "platform/script/ScriptElementTree.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace kit {
namespace {

enum class Kind { view, text, button, webView };

// An empty optional means the element kind's own default, which build or layoutNode fills in.
struct Style {
    std::optional<Color> backgroundColor;
    std::optional<Color> color;
    std::optional<double> fontSize;
    double padding = 0;
    std::optional<double> height;
    TextAlignment textAlign = TextAlignment::left;
};

constexpr double defaultFontSize = 17;
constexpr double buttonPadding = 12;
constexpr double webViewHeight = 300;
constexpr Color buttonBlue{0, 122.0 / 255, 1, 1};

std::optional<Color> colorFrom(const Value& value)
{
    if (!value.is_string())
        return std::nullopt;
    std::string text = value.get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::map<std::string, Color> names = {
        {"black", Color::black()},   {"white", Color::white()},    {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5, 0, 1}},   {"blue", {0, 0, 1, 1}},       {"gray", {0.5, 0.5, 0.5, 1}},
        {"grey", {0.5, 0.5, 0.5, 1}}, {"orange", {1, 0.65, 0, 1}}, {"yellow", {1, 1, 0, 1}},
        {"transparent", Color::clear()},
    };
    if (auto named = names.find(text); named != names.end())
        return named->second;
    // With the digits checked here, stoi below cannot throw. A lone "#" passes, as there is
    // nothing to check, and falls to the length test.
    if (text.empty() || text[0] != '#' || !std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return std::nullopt;
    std::string digits = text.substr(1);
    // Short forms double each digit: "#f80" becomes ff8800 and "#f808" becomes ff880088.
    if (digits.size() == 3 || digits.size() == 4) {
        std::string doubled;
        for (char c : digits)
            doubled += std::string(2, c);
        digits = doubled;
    }
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    // Two hex digits become a share of 255, so 80 gives 128 / 255, about 0.5.
    auto channel = [&](size_t at) { return std::stoi(digits.substr(at, 2), nullptr, 16) / 255.0; };
    return Color{channel(0), channel(2), channel(4), digits.size() == 8 ? channel(6) : 1.0};
}

std::optional<double> sizeFrom(const Value& style, const char* key)
{
    auto found = style.find(key);
    if (found == style.end())
        return std::nullopt;
    // Written as !(x >= 0) so that NaN is refused along with negative numbers; x < 0 would let it
    // through.
    if (!found->is_number() || !(found->get<double>() >= 0) || found->get<double>() > 1e6) {
        log::warn("Style {} must be a number of points, got {}; ignored", key, toJSON(*found));
        return std::nullopt;
    }
    return found->get<double>();
}

std::optional<Color> colorAt(const Value& style, const char* key)
{
    auto found = style.find(key);
    if (found == style.end())
        return std::nullopt;
    auto color = colorFrom(*found);
    if (!color)
        log::warn("Style {} must be a colour such as \"#ff0000\", got {}; ignored", key, toJSON(*found));
    return color;
}

// A missing style, or one that is not an object, leaves the defaults; an unusable value costs its
// own key and not the rest.
Style styleFrom(const Value& element)
{
    Style style;
    auto found = element.find("style");
    if (found == element.end() || !found->is_object())
        return style;
    const Value& given = *found;
    style.backgroundColor = colorAt(given, "backgroundColor");
    style.color = colorAt(given, "color");
    style.fontSize = sizeFrom(given, "fontSize");
    style.padding = sizeFrom(given, "padding").value_or(0);
    style.height = sizeFrom(given, "height");
    if (auto align = given.find("textAlign"); align != given.end()) {
        if (*align == "center")
            style.textAlign = TextAlignment::center;
        else if (*align == "right")
            style.textAlign = TextAlignment::right;
    }
    return style;
}

std::string stringAt(const Value& element, const char* key)
{
    auto found = element.find(key);
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// One kept element. view is set in the nodes build returns and is what layout frames; label and
// button are set for their own kinds, and children for View elements.
struct ScriptElementTree::Node {
    Kind kind = Kind::view;
    Style style;
    // What the element is drawn as; a padded text sits in a box of its own.
    std::shared_ptr<View> view;
    std::shared_ptr<Label> label;
    std::shared_ptr<Button> button;
    std::vector<Node> children;
};

namespace {

using Node = ScriptElementTree::Node;
using Hooks = ScriptElementTree::Hooks;

std::optional<Node> build(const Value& element, const Hooks& hooks);

// Adds views to the parent in element order and skips what build refuses, so a bad element costs
// only itself and what is inside it. Anything but an array gives no nodes.
std::vector<Node> buildAll(const Value& elements, View& parent, const Hooks& hooks)
{
    std::vector<Node> nodes;
    if (!elements.is_array())
        return nodes;
    for (const auto& element : elements) {
        auto node = build(element, hooks);
        if (!node)
            continue;
        parent.addSubview(node->view);
        nodes.push_back(std::move(*node));
    }
    return nodes;
}

std::optional<Node> build(const Value& element, const Hooks& hooks)
{
    if (!element.is_object()) {
        log::warn("A drawn element must be an object, got {}; left out", toJSON(element));
        return std::nullopt;
    }
    const std::string type = stringAt(element, "type");
    Node node;
    node.style = styleFrom(element);
    const auto font = Font::systemFont(node.style.fontSize.value_or(defaultFontSize));
    if (type == "View") {
        node.kind = Kind::view;
        node.view = View::create();
        node.view->setBackgroundColor(node.style.backgroundColor);
        if (auto children = element.find("children"); children != element.end())
            node.children = buildAll(*children, *node.view, hooks);
    } else if (type == "Text") {
        node.kind = Kind::text;
        node.label = Label::create();
        node.label->setText(stringAt(element, "text"));
        node.label->setNumberOfLines(0);
        node.label->setFont(font);
        node.label->setTextColor(node.style.color.value_or(Color::black()));
        node.label->setTextAlignment(node.style.textAlign);
        // A box around the label makes room for the padding while the background covers the
        // padding too. Without padding the label is the view itself, which layoutNode recognises
        // by comparing the two.
        if (node.style.padding > 0) {
            node.view = View::create();
            node.view->setUserInteractionEnabled(false);
            node.view->addSubview(node.label);
        } else {
            node.view = node.label;
        }
        node.view->setBackgroundColor(node.style.backgroundColor);
    } else if (type == "Button") {
        node.kind = Kind::button;
        node.button = Button::create();
        node.button->setTitle(stringAt(element, "title"), ControlStateNormal);
        node.button->setTitleColor(node.style.color.value_or(Color::white()), ControlStateNormal);
        node.button->setBackgroundColor(node.style.backgroundColor.value_or(buttonBlue));
        node.button->titleLabel()->setFont(font);
        if (auto press = element.find("press"); press != element.end() && press->is_number_integer()) {
            const int handler = press->get<int>();
            // The action holds its own copy of onPress, since hooks is a reference that ends with
            // the constructor. An element without an integer press makes a button that reports
            // nothing.
            node.button->addAction([onPress = hooks.onPress, handler](Control&) { onPress(handler); },
                                   ControlEvent::touchUpInside);
        }
        node.view = node.button;
    } else if (type == "WebView") {
        node.kind = Kind::webView;
        node.view = hooks.webView ? hooks.webView(element) : nullptr;
        if (!node.view)
            return std::nullopt;
    } else {
        log::warn("Unknown element type \"{}\"; left out", type);
        return std::nullopt;
    }
    return node;
}

double layoutAll(std::vector<Node>& nodes, double x, double y, double width);

// Frames one node and returns its height. A View 320 wide with padding 10 gives its children 300;
// if they use 50, it is 70 high. A styled height replaces that sum, though the children keep their
// places.
double layoutNode(Node& node, double x, double y, double width)
{
    const double padding = node.style.padding;
    const double inner = std::max(0.0, width - 2 * padding);
    double height = 0;
    switch (node.kind) {
    case Kind::view: {
        const double children = layoutAll(node.children, padding, padding, inner);
        height = node.style.height.value_or(children + 2 * padding);
        break;
    }
    case Kind::text:
        height = node.style.height.value_or(node.label->sizeThatFits({inner, 0}).height + 2 * padding);
        // Clamped because a styled height can be less than the padding: 30 with padding 20 would
        // give -10.
        if (node.label != node.view)
            node.label->setFrame({padding, padding, inner, std::max(0.0, height - 2 * padding)});
        break;
    case Kind::button: {
        const double title = node.button->titleLabel()->sizeThatFits({0, 0}).height;
        // A title 20 high gives 44 with the default padding of 12 and 40 with a padding of 10.
        height = node.style.height.value_or(title + 2 * (padding > 0 ? padding : buttonPadding));
        break;
    }
    case Kind::webView:
        height = node.style.height.value_or(webViewHeight);
        break;
    }
    node.view->setFrame({x, y, width, height});
    return height;
}

// Each node starts where the one before ended: heights 40 and 70 from y 0 give tops 0 and 40 and
// return 110.
double layoutAll(std::vector<Node>& nodes, double x, double y, double width)
{
    double used = 0;
    for (auto& node : nodes)
        used += layoutNode(node, x, y + used, width);
    return used;
}

}  // namespace

ScriptElementTree::ScriptElementTree(View& container, const Value& elements, Hooks hooks)
    : nodes_(buildAll(elements, container, hooks))
{
}

ScriptElementTree::~ScriptElementTree()
{
    // Nested views leave with their top-level view, so the walk stops at the first level.
    for (auto& node : nodes_)
        if (node.kind != Kind::webView)
            node.view->removeFromSuperview();
}

double ScriptElementTree::layout(double width)
{
    return layoutAll(nodes_, 0, 0, width);
}

}  // namespace kit
