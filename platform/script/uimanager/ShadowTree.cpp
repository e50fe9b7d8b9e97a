/*
 * Keeps a tree of views by tag, each paired with a Yoga node, and reports the frames that changed
 * after a layout. Commands find their views by tag, check their arguments and then edit the child
 * lists held here; the Yoga children are rebuilt from those lists. A root must be set before views
 * can be created under it, and views get a place through setChildren or manageChildren. Style and
 * structure changes show up in frames at the next layout call.
 */
#include "platform/script/uimanager/ShadowTree.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/script/uimanager/LayoutProps.h"

namespace kit {

// One view and the Yoga node it owns. The tags in parent and children are the record that the
// commands edit, and the Yoga tree follows it.
struct ShadowTree::Node {
    int tag = 0;
    int rootTag = 0;
    // 0 means the view has no parent, which is what lets it be given a place.
    int parent = 0;
    std::vector<int> children;
    YGNodeRef yoga = nullptr;
    // Where the view was when last laid out; none before its first layout.
    std::optional<Frame> frame;

    // Dropping the map entry is what frees the Yoga node, so yoga must be set right after a Node
    // is made.
    ~Node() { YGNodeFree(yoga); }
};

ShadowTree::ShadowTree(double pointScale)
    : config_(YGConfigNew())
{
    // Frames land on whole pixels of the screen, as on a phone.
    YGConfigSetPointScaleFactor(config_, static_cast<float>(pointScale));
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
    node->tag = tag;
    node->rootTag = rootTag;
    node->yoga = YGNodeNewWithConfig(config_);
    // The node must be in the map before updateView runs, since that finds it by tag.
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
    // The result is ignored on purpose of the loop: names that are not layout props simply have no
    // effect on this tree. Props left out of the object keep their earlier values.
    for (const auto& [name, value] : props.items())
        applyLayoutProp(node->yoga, name, value);
    return true;
}

// Replaces the whole child list. Every tag is checked before anything is changed, so a refusal
// leaves the tree as it was.
bool ShadowTree::setChildren(int containerTag, const std::vector<int>& childTags)
{
    Node* container = find(containerTag, "setChildren");
    if (!container)
        return false;
    for (int tag : childTags) {
        const Node* child = find(tag, "setChildren");
        if (!child)
            return false;
        // A view that already has a parent is refused, even when that parent is this container;
        // moves within a container go through manageChildren.
        if (child->parent || tag == containerTag) {
            log::error("UIManager.setChildren: view {} cannot become a child of {}: it has a place already", tag,
                       containerTag);
            return false;
        }
    }
    // The former children lose their place but stay in the map with their own subtrees, unlike
    // views removed by manageChildren.
    for (int tag : container->children)
        nodes_.at(tag)->parent = 0;
    container->children = childTags;
    for (int tag : childTags)
        nodes_.at(tag)->parent = containerTag;
    syncYogaChildren(*container);
    return true;
}

// The move-from and remove indices count in the list as it is before the call, the move-to and add
// indices in the list as it will be. With children 10, 11, 12, a move from 0 to 2 leaves 11, 12
// and then puts 10 at index 2, giving 11, 12, 10.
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
    // Shared by moves and removals, so an index named in both lists is refused as well.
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
    // The target indices can be checked only now, because their limit is the length of the
    // finished list, not the present one.
    const std::size_t finalCount = staying.size() + arriving.size();
    for (const auto& [index, tag] : arriving) {
        if (index < 0 || static_cast<std::size_t>(index) >= finalCount)
            return refuse("index " + std::to_string(index) + " is past its " + std::to_string(finalCount) +
                          " children to be");
    }

    // The tags must be read before the list is replaced below, as the indices mean nothing in the
    // new one.
    std::vector<int> removed;
    for (int index : removeAtIndices)
        removed.push_back(container->children[static_cast<std::size_t>(index)]);
    std::vector<int> children = staying;
    // The map yields ascending indices, so a later insert never shifts an earlier one. As the
    // indices are distinct and below finalCount, each is at most the current size when its turn
    // comes.
    for (const auto& [index, tag] : arriving)
        children.insert(children.begin() + index, tag);
    container->children = std::move(children);
    for (int tag : container->children)
        nodes_.at(tag)->parent = containerTag;
    // Detaches the removed views from the Yoga container first; purge then deletes them with
    // everything below them.
    syncYogaChildren(*container);
    for (int tag : removed)
        purge(tag);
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

// Deletes a view and its whole subtree, children first. An unknown tag is silently passed over.
void ShadowTree::purge(int tag)
{
    const auto found = nodes_.find(tag);
    if (found == nodes_.end())
        return;
    // Loops over a copy, because each purged child erases itself from this view's list.
    for (int child : std::vector(found->second->children))
        purge(child);
    if (const int parent = found->second->parent; parent && nodes_.count(parent)) {
        auto& siblings = nodes_.at(parent)->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), tag), siblings.end());
    }
    nodes_.erase(found);
}

void ShadowTree::syncYogaChildren(Node& node)
{
    // Yoga refuses to insert a node that still has an owner, so all children are detached before
    // being inserted again in the new order.
    YGNodeRemoveAllChildren(node.yoga);
    for (std::size_t i = 0; i < node.children.size(); ++i)
        YGNodeInsertChild(node.yoga, nodes_.at(node.children[i])->yoga, i);
}

// Walks parents before children, so a changed parent precedes its descendants in the list.
// Positions are relative to the parent, as Yoga gives them.
void ShadowTree::collectChanges(Node& node, std::vector<LaidOut>& changes)
{
    const Frame frame{YGNodeLayoutGetLeft(node.yoga), YGNodeLayoutGetTop(node.yoga), YGNodeLayoutGetWidth(node.yoga),
                      YGNodeLayoutGetHeight(node.yoga)};
    // An empty optional differs from any frame, so a view is reported at its first layout even
    // when its frame is all zeros.
    if (node.frame != frame) {
        node.frame = frame;
        changes.push_back({node.tag, frame});
    }
    YGNodeSetHasNewLayout(node.yoga, false);
    // The walk goes on below an unchanged view too, since a child can move or resize while its
    // parent's frame stays the same.
    for (int tag : node.children)
        collectChanges(*nodes_.at(tag), changes);
}

}  // namespace kit
