#include "platform/script/uimanager/ViewRegistry.h"

#include <set>

#include "platform/foundation/Log.h"
#include "platform/script/views/ReactModalHostView.h"
#include "platform/script/views/ReactTextView.h"
#include "platform/ui/View.h"

namespace kit {

void ViewRegistry::setModalHostObserver(std::function<void(ReactModalHostView&)> observer)
{
    modalHostObserver_ = std::move(observer);
}

void ViewRegistry::addRoot(int tag, std::weak_ptr<View> root)
{
    roots_[tag] = std::move(root);
}

void ViewRegistry::removeRoot(int tag)
{
    roots_.erase(tag);
}

std::shared_ptr<View> ViewRegistry::view(int tag) const
{
    const auto found = views_.find(tag);
    return found == views_.end() ? nullptr : found->second.view;
}

std::shared_ptr<View> ViewRegistry::rootOf(const View& view) const
{
    for (const auto& [tag, weak] : roots_)
        if (auto root = weak.lock(); root && view.isDescendantOf(*root))
            return root;
    return nullptr;
}

int ViewRegistry::reactTagAt(const View* view) const
{
    for (; view; view = view->superview().get()) {
        const auto found = views_.find(view->tag());
        if (view->tag() != 0 && found != views_.end() && found->second.view.get() == view)
            return view->tag();
    }
    return 0;
}

void ViewRegistry::apply(const MountBatch& batch)
{
    for (const auto& create : batch.created) {
        auto manager = ViewManager::forName(create.viewName);
        auto made = manager->createView(create.tag, events_);
        if (!made) {
            log::error("UIManager: the {} view {} could not be made", create.viewName, create.tag);
            continue;
        }
        made->setTag(create.tag);
        if (auto* host = dynamic_cast<ReactModalHostView*>(made.get()); host && modalHostObserver_)
            modalHostObserver_(*host);
        manager->setProps(*made, create.props);
        views_[create.tag] = {std::move(made), std::move(manager)};
    }
    for (const auto& update : batch.updated)
        if (const auto found = views_.find(update.tag); found != views_.end())
            found->second.manager->setProps(*found->second.view, update.props);
    for (int tag : batch.removed) {
        if (const auto found = views_.find(tag); found != views_.end()) {
            found->second.view->removeFromSuperview();
            views_.erase(found);
        }
    }
    for (const auto& change : batch.children) {
        std::vector<std::shared_ptr<View>> children;
        for (int tag : change.children)
            if (auto child = view(tag))
                children.push_back(std::move(child));
        if (const auto root = roots_.find(change.tag); root != roots_.end()) {
            if (auto strong = root->second.lock())
                setRootChildren(*strong, children);
        } else if (const auto found = views_.find(change.tag); found != views_.end()) {
            found->second.manager->setChildren(*found->second.view, children);
        }
    }
    for (const auto& placed : batch.frames) {
        const Rect frame{placed.frame.x, placed.frame.y, placed.frame.width, placed.frame.height};
        if (auto laidOut = view(placed.tag); auto* react = dynamic_cast<ReactView*>(laidOut.get()))
            react->setLaidOutFrame(frame);
        else if (laidOut)
            laidOut->setFrame(frame);
    }
    for (const auto& text : batch.texts)
        if (auto* label = dynamic_cast<ReactTextView*>(view(text.tag).get()))
            label->setText(text.content.text, text.content.top, text.content.left, text.content.bottom,
                           text.content.right);
    for (const auto& command : batch.commands) {
        if (const auto found = views_.find(command.tag); found != views_.end())
            found->second.manager->command(*found->second.view, command.command, command.arguments);
        else
            log::warn("UIManager: a command for view {}, which is not there; ignored", command.tag);
    }
}

void ViewRegistry::setRootChildren(View& root, const std::vector<std::shared_ptr<View>>& children)
{
    // The root view's own subviews (an error panel) are not the script's to touch.
    std::set<const View*> wanted;
    for (const auto& child : children)
        wanted.insert(child.get());
    for (const auto& subview : std::vector(root.subviews()))
        if (reactTagAt(subview.get()) != 0 && !wanted.count(subview.get()))
            subview->removeFromSuperview();
    for (size_t index = 0; index < children.size(); ++index)
        root.insertSubview(children[index], index);
}

}  // namespace kit
