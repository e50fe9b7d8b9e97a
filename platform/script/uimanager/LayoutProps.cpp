/*
 * Turns a style prop from the script layer into a call of the matching Yoga setter. A table built
 * on first use maps each prop name to an entry that says what kind of value the prop takes and
 * which setters receive it. Applying a prop looks up the name, reads the value as that kind, and
 * calls the setter, so parsing is written once per kind, not once per prop. The parsers keep two
 * outcomes apart: a null value is a valid request to clear the prop, while an empty optional means
 * the value is refused. A refused value is logged and then applied again as null.
 */
#include "platform/script/uimanager/LayoutProps.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8Prefix.h"

namespace kit {
namespace {

// How much of a bad value a log line shows.
constexpr std::size_t shownValueBytes = 80;

// A length as a style gives it: points, a percentage, "auto", or none (the prop removed).
struct Length {
    // The kind starts as none, so a default-made Length means "clear the prop"; the amount has a
    // meaning for points and percent alone.
    enum Kind { points, percent, automatic, none } kind = none;
    float amount = 0;
};

// Reads the whole text as one finite number, or gives nothing. Text with anything left over is
// refused, so "50px" does not pass as 50.
std::optional<double> numberIn(std::string_view text)
{
    // from_chars does not skip leading blanks, and trailing ones would leave the end short of the
    // text's end. Trimming both lets the halves of "16 / 9" parse; other whitespace, such as a
    // tab, is still refused.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double number = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars accepts the words "inf" and "nan" as numbers, so the finite check is needed to
    // keep them out of the layout.
    if (text.empty() || problem != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Sorts a value into a Length without knowing which prop it is for; whether the prop takes a
// percentage or "auto" is decided later by setLength, setEdge or the gap case of apply.
std::optional<Length> lengthOf(const Value& value)
{
    // An engaged optional holding kind none: the callers see a value they can apply, not a
    // refusal.
    if (value.is_null())
        return Length{};
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional(Length{Length::points, static_cast<float>(number)}) : std::nullopt;
    }
    if (!value.is_string())
        return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text == "auto")
        return Length{Length::automatic};
    // "50%" loses its last character and "50" becomes 50 percent, not 0.5. A bare "50" as text has
    // no percent sign, falls through and is refused, since points must come as a number.
    if (text.ends_with('%')) {
        if (const auto number = numberIn(std::string_view(text).substr(0, text.size() - 1)))
            return Length{Length::percent, static_cast<float>(*number)};
    }
    return std::nullopt;
}

// A number; Yoga's undefined for the prop removed; none for anything else.
std::optional<float> numberOf(const Value& value)
{
    // YGUndefined is a NaN, so this result must be tested with has_value() and not by comparing
    // the number.
    if (value.is_null())
        return YGUndefined;
    if (value.is_number() && std::isfinite(value.get<double>()))
        return static_cast<float>(value.get<double>());
    return std::nullopt;
}

// An aspect ratio: a number, or "width / height" as text.
std::optional<float> ratioOf(const Value& value)
{
    // Null is settled here too, as numberOf turns it into Yoga's undefined; what remains below is
    // text or a refusal.
    if (auto number = numberOf(value))
        return number;
    if (!value.is_string())
        return std::nullopt;
    const std::string_view text = value.get_ref<const std::string&>();
    const auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return numberIn(text);
    // "16/9" splits into 16 and 9 and gives about 1.778. A second slash, as in "16/9/2", leaves
    // "9/2" for the height, which is not a number, so the whole text is refused.
    const auto width = numberIn(text.substr(0, slash));
    const auto height = numberIn(text.substr(slash + 1));
    // A zero height would make the division infinite or NaN, so it is refused before dividing.
    if (!width || !height || *height == 0)
        return std::nullopt;
    return static_cast<float>(*width / *height);
}

// The setters of one length prop; those it cannot take are null.
struct LengthProp {
    // The points setter must be present for every prop, because clearing a prop goes through it
    // with an undefined amount.
    void (*points)(YGNodeRef, float);
    void (*percent)(YGNodeRef, float);
    void (*automatic)(YGNodeRef);
};

// Returns false, leaving the node as it was, when the prop has no setter for that kind of length:
// "auto" for minWidth, for example. apply passes that on, and applyLayoutProp then clears the
// prop.
bool setLength(YGNodeRef node, const LengthProp& prop, const Length& length)
{
    switch (length.kind) {
    case Length::points: prop.points(node, length.amount); return true;
    case Length::percent:
        if (!prop.percent)
            return false;
        prop.percent(node, length.amount);
        return true;
    case Length::automatic:
        if (!prop.automatic)
            return false;
        prop.automatic(node);
        return true;
    case Length::none: prop.points(node, YGUndefined); return true;
    }
    return false;
}

// The setters of a length per edge (margins, paddings, insets).
struct EdgeProp {
    // An edge length needs both the points and the percent setter, since setEdge calls them
    // without a check; only automatic may be null, as it is for paddings. Border entries fill in
    // just the edge and never reach setEdge.
    void (*points)(YGNodeRef, YGEdge, float);
    void (*percent)(YGNodeRef, YGEdge, float);
    void (*automatic)(YGNodeRef, YGEdge);
    YGEdge edge;
};

// Works as setLength does, with the edge passed along to Yoga. Clearing one edge leaves the others
// alone, so removing marginTop keeps what margin set for all edges.
bool setEdge(YGNodeRef node, const EdgeProp& prop, const Length& length)
{
    switch (length.kind) {
    case Length::points: prop.points(node, prop.edge, length.amount); return true;
    case Length::percent: prop.percent(node, prop.edge, length.amount); return true;
    case Length::automatic:
        if (!prop.automatic)
            return false;
        prop.automatic(node, prop.edge);
        return true;
    case Length::none: prop.points(node, prop.edge, YGUndefined); return true;
    }
    return false;
}

// A prop whose value is one of a few words, each one of Yoga's enum values.
struct KeywordProp {
    // The enum values are held as int so that one struct can serve every Yoga enum; the set and
    // get lambdas cast to and from the real type.
    std::vector<std::pair<std::string_view, int>> words;
    void (*set)(YGNodeRef, int);
    int (*get)(YGNodeConstRef);
};

// The style a new node has, to go back to when a prop is removed or cannot be taken.
YGNodeConstRef newNode()
{
    // Made once and kept for the life of the process. It must never be styled, because every
    // keyword prop reads its default from it.
    static const YGNodeRef node = YGNodeNew();
    return node;
}

// The kind decides which of the other fields apply reads; the rest keep their empty defaults. A
// new kind needs its own case in apply, and its setters filled in by makeEntries.
struct Entry {
    enum Kind { length, edge, gap, border, number, ratio, keyword } kind;
    LengthProp lengthProp{};
    EdgeProp edgeProp{};
    YGGutter gutter = YGGutterAll;
    void (*setNumber)(YGNodeRef, float) = nullptr;
    const KeywordProp* keywordProp = nullptr;
};

const KeywordProp flexDirection{{{"column", YGFlexDirectionColumn}, {"column-reverse", YGFlexDirectionColumnReverse},
                                 {"row", YGFlexDirectionRow}, {"row-reverse", YGFlexDirectionRowReverse}},
                                [](YGNodeRef n, int v) { YGNodeStyleSetFlexDirection(n, YGFlexDirection(v)); },
                                [](YGNodeConstRef n) { return int(YGNodeStyleGetFlexDirection(n)); }};
const KeywordProp justifyContent{{{"flex-start", YGJustifyFlexStart}, {"center", YGJustifyCenter},
                                  {"flex-end", YGJustifyFlexEnd}, {"space-between", YGJustifySpaceBetween},
                                  {"space-around", YGJustifySpaceAround}, {"space-evenly", YGJustifySpaceEvenly}},
                                 [](YGNodeRef n, int v) { YGNodeStyleSetJustifyContent(n, YGJustify(v)); },
                                 [](YGNodeConstRef n) { return int(YGNodeStyleGetJustifyContent(n)); }};
// Shared by the three align props below, each of which copies it while being initialised. It must
// stay above them: objects in one source file are initialised in order of definition, and a copy
// taken earlier would have no words.
const std::vector<std::pair<std::string_view, int>> alignWords{
    {"auto", YGAlignAuto},           {"flex-start", YGAlignFlexStart},       {"center", YGAlignCenter},
    {"flex-end", YGAlignFlexEnd},    {"stretch", YGAlignStretch},            {"baseline", YGAlignBaseline},
    {"space-between", YGAlignSpaceBetween}, {"space-around", YGAlignSpaceAround}, {"space-evenly", YGAlignSpaceEvenly}};
const KeywordProp alignItems{alignWords, [](YGNodeRef n, int v) { YGNodeStyleSetAlignItems(n, YGAlign(v)); },
                             [](YGNodeConstRef n) { return int(YGNodeStyleGetAlignItems(n)); }};
const KeywordProp alignSelf{alignWords, [](YGNodeRef n, int v) { YGNodeStyleSetAlignSelf(n, YGAlign(v)); },
                            [](YGNodeConstRef n) { return int(YGNodeStyleGetAlignSelf(n)); }};
const KeywordProp alignContent{alignWords, [](YGNodeRef n, int v) { YGNodeStyleSetAlignContent(n, YGAlign(v)); },
                               [](YGNodeConstRef n) { return int(YGNodeStyleGetAlignContent(n)); }};
const KeywordProp flexWrap{{{"nowrap", YGWrapNoWrap}, {"wrap", YGWrapWrap}, {"wrap-reverse", YGWrapWrapReverse}},
                           [](YGNodeRef n, int v) { YGNodeStyleSetFlexWrap(n, YGWrap(v)); },
                           [](YGNodeConstRef n) { return int(YGNodeStyleGetFlexWrap(n)); }};
const KeywordProp position{{{"relative", YGPositionTypeRelative}, {"absolute", YGPositionTypeAbsolute},
                            {"static", YGPositionTypeStatic}},
                           [](YGNodeRef n, int v) { YGNodeStyleSetPositionType(n, YGPositionType(v)); },
                           [](YGNodeConstRef n) { return int(YGNodeStyleGetPositionType(n)); }};
const KeywordProp display{{{"flex", YGDisplayFlex}, {"none", YGDisplayNone}, {"contents", YGDisplayContents}},
                          [](YGNodeRef n, int v) { YGNodeStyleSetDisplay(n, YGDisplay(v)); },
                          [](YGNodeConstRef n) { return int(YGNodeStyleGetDisplay(n)); }};
const KeywordProp overflow{{{"visible", YGOverflowVisible}, {"hidden", YGOverflowHidden}, {"scroll", YGOverflowScroll}},
                           [](YGNodeRef n, int v) { YGNodeStyleSetOverflow(n, YGOverflow(v)); },
                           [](YGNodeConstRef n) { return int(YGNodeStyleGetOverflow(n)); }};
const KeywordProp direction{{{"inherit", YGDirectionInherit}, {"ltr", YGDirectionLTR}, {"rtl", YGDirectionRTL}},
                            [](YGNodeRef n, int v) { YGNodeStyleSetDirection(n, YGDirection(v)); },
                            [](YGNodeConstRef n) { return int(YGNodeStyleGetDirection(n)); }};
const KeywordProp boxSizing{{{"border-box", YGBoxSizingBorderBox}, {"content-box", YGBoxSizingContentBox}},
                            [](YGNodeRef n, int v) { YGNodeStyleSetBoxSizing(n, YGBoxSizing(v)); },
                            [](YGNodeConstRef n) { return int(YGNodeStyleGetBoxSizing(n)); }};

// Every edge a margin, a padding or an inset can name, by the suffix of the prop's name.
const std::vector<std::pair<std::string_view, YGEdge>> edgeSuffixes{
    {"", YGEdgeAll},          {"Horizontal", YGEdgeHorizontal}, {"Vertical", YGEdgeVertical},
    {"Top", YGEdgeTop},       {"Bottom", YGEdgeBottom},         {"Left", YGEdgeLeft},
    {"Right", YGEdgeRight},   {"Start", YGEdgeStart},           {"End", YGEdgeEnd},
    {"Block", YGEdgeVertical}, {"Inline", YGEdgeHorizontal},    {"BlockStart", YGEdgeTop},
    {"BlockEnd", YGEdgeBottom}, {"InlineStart", YGEdgeStart},   {"InlineEnd", YGEdgeEnd}};

// Builds the whole table. Its keys are views, not strings, so each name must live as long as the
// table: the literals do by nature, the composed edge names through edgeNames.
std::unordered_map<std::string_view, Entry> makeEntries()
{
    std::unordered_map<std::string_view, Entry> entries;
    const auto length = [&](std::string_view name, LengthProp prop) { entries[name] = {Entry::length, prop}; };
    length("width", {YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto});
    length("height", {YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto});
    length("minWidth", {YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr});
    length("minHeight", {YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr});
    length("maxWidth", {YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr});
    length("maxHeight", {YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr});
    length("flexBasis", {YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto});

    // The map's keys must outlive it; a deque keeps its strings in place as it grows.
    static std::deque<std::string> edgeNames;
    const auto edges = [&](std::string_view prefix, void (*points)(YGNodeRef, YGEdge, float),
                           void (*percent)(YGNodeRef, YGEdge, float), void (*automatic)(YGNodeRef, YGEdge)) {
        // Joins the prefix to each suffix, so "margin" and "BlockStart" give marginBlockStart.
        // Several names can share an edge: marginTop and marginBlockStart both write YGEdgeTop,
        // and whichever is applied last wins.
        for (const auto& [suffix, edge] : edgeSuffixes) {
            edgeNames.push_back(std::string(prefix) + std::string(suffix));
            Entry entry{Entry::edge};
            entry.edgeProp = {points, percent, automatic, edge};
            // The key is taken from the string stored in the deque, not from a temporary, which
            // would leave the view dangling.
            entries[edgeNames.back()] = entry;
        }
    };
    edges("margin", YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent, YGNodeStyleSetMarginAuto);
    edges("padding", YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr);
    edges("inset", YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, YGNodeStyleSetPositionAuto);
    // The plain inset names use the same position setters as the inset family, so top and insetTop
    // write the same Yoga value.
    for (const auto& [name, edge] : std::initializer_list<std::pair<std::string_view, YGEdge>>{
             {"top", YGEdgeTop}, {"bottom", YGEdgeBottom}, {"left", YGEdgeLeft},
             {"right", YGEdgeRight}, {"start", YGEdgeStart}, {"end", YGEdgeEnd}}) {
        Entry entry{Entry::edge};
        entry.edgeProp = {YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, YGNodeStyleSetPositionAuto, edge};
        entries[name] = entry;
    }
    for (const auto& [name, edge] : std::initializer_list<std::pair<std::string_view, YGEdge>>{
             {"borderWidth", YGEdgeAll}, {"borderTopWidth", YGEdgeTop}, {"borderBottomWidth", YGEdgeBottom},
             {"borderLeftWidth", YGEdgeLeft}, {"borderRightWidth", YGEdgeRight},
             {"borderStartWidth", YGEdgeStart}, {"borderEndWidth", YGEdgeEnd}}) {
        Entry entry{Entry::border};
        // Only the edge is stored, because apply calls YGNodeStyleSetBorder directly: border
        // widths are plain numbers here, with no percentage or "auto".
        entry.edgeProp.edge = edge;
        entries[name] = entry;
    }
    for (const auto& [name, gutter] : std::initializer_list<std::pair<std::string_view, YGGutter>>{
             {"gap", YGGutterAll}, {"rowGap", YGGutterRow}, {"columnGap", YGGutterColumn}}) {
        Entry entry{Entry::gap};
        entry.gutter = gutter;
        entries[name] = entry;
    }
    for (const auto& [name, set] : std::initializer_list<std::pair<std::string_view, void (*)(YGNodeRef, float)>>{
             {"flex", YGNodeStyleSetFlex}, {"flexGrow", YGNodeStyleSetFlexGrow}, {"flexShrink", YGNodeStyleSetFlexShrink}}) {
        Entry entry{Entry::number};
        entry.setNumber = set;
        entries[name] = entry;
    }
    entries["aspectRatio"] = Entry{Entry::ratio};
    for (const auto& [name, prop] : std::initializer_list<std::pair<std::string_view, const KeywordProp*>>{
             {"flexDirection", &flexDirection}, {"justifyContent", &justifyContent}, {"alignItems", &alignItems},
             {"alignSelf", &alignSelf}, {"alignContent", &alignContent}, {"flexWrap", &flexWrap},
             {"position", &position}, {"display", &display}, {"overflow", &overflow},
             {"direction", &direction}, {"boxSizing", &boxSizing}}) {
        Entry entry{Entry::keyword};
        entry.keywordProp = prop;
        entries[name] = entry;
    }
    return entries;
}

// Sets the prop from the value: false when the value is not one the prop takes.
bool apply(YGNodeRef node, const Entry& entry, const Value& value)
{
    switch (entry.kind) {
    case Entry::length: {
        const auto length = lengthOf(value);
        // The test on the optional comes first, so a refused value never reaches the setter and
        // the node keeps its present style until the caller clears it.
        return length && setLength(node, entry.lengthProp, *length);
    }
    case Entry::edge: {
        const auto length = lengthOf(value);
        return length && setEdge(node, entry.edgeProp, *length);
    }
    case Entry::gap: {
        const auto length = lengthOf(value);
        // A gap has no "auto", so that is refused along with unreadable values; the branches below
        // then have points, percent or none left to handle.
        if (!length || length->kind == Length::automatic)
            return false;
        if (length->kind == Length::percent)
            YGNodeStyleSetGapPercent(node, entry.gutter, length->amount);
        else
            YGNodeStyleSetGap(node, entry.gutter, length->kind == Length::none ? YGUndefined : length->amount);
        return true;
    }
    case Entry::border: {
        const auto width = numberOf(value);
        if (width)
            YGNodeStyleSetBorder(node, entry.edgeProp.edge, *width);
        return width.has_value();
    }
    case Entry::number: {
        const auto number = numberOf(value);
        if (number)
            entry.setNumber(node, *number);
        return number.has_value();
    }
    case Entry::ratio: {
        const auto ratio = ratioOf(value);
        if (ratio)
            YGNodeStyleSetAspectRatio(node, *ratio);
        return ratio.has_value();
    }
    case Entry::keyword: {
        const auto& prop = *entry.keywordProp;
        // Null must be handled before the string test, which would refuse it. Yoga's enum setters
        // have no undefined value to pass, so the default is read from the untouched node: a
        // removed flexDirection goes back to column.
        if (value.is_null()) {
            prop.set(node, prop.get(newNode()));
            return true;
        }
        if (!value.is_string())
            return false;
        // The match is exact and case-sensitive: "row" is found, "Row" is refused.
        for (const auto& [word, setting] : prop.words) {
            if (word == value.get_ref<const std::string&>()) {
                prop.set(node, setting);
                return true;
            }
        }
        return false;
    }
    }
    return false;
}

}  // namespace

bool applyLayoutProp(YGNodeRef node, std::string_view name, const Value& value)
{
    // Built on the first call and not changed afterwards; the static makes makeEntries run just
    // once, so edgeNames is filled once too.
    static const auto entries = makeEntries();
    const auto found = entries.find(name);
    // An unknown name is no error and is not logged, so a caller can pass all of a view's props
    // through here.
    if (found == entries.end())
        return false;
    if (!apply(node, found->second, value)) {
        const auto text = toJSON(value);
        // The value can be a large object or a long text, so the log shows at most shownValueBytes
        // of its JSON, with an ellipsis when something was cut.
        const auto shown = utf8Prefix(text, shownValueBytes);
        log::warn("layout: {} cannot be {}{}; it goes back to its default", name, shown,
                  shown.size() < text.size() ? "…" : "");
        // Each kind accepts null, so this second call cannot be refused. Without it, the node
        // would keep the value set before the bad one.
        apply(node, found->second, Value());
    }
    return true;
}

}  // namespace kit
