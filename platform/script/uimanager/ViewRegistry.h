#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/script/uimanager/MountBatch.h"
#include "platform/script/views/ViewManager.h"

namespace kit {

class ReactModalHostView;
class View;

// The native views of one bridge's script screens, by React tag, and the root views they hang under.
// Applies the UI manager's batches. Main thread only.
class ViewRegistry {
public:
    explicit ViewRegistry(ViewEventSink events) : events_(std::move(events)) {}

    // Told of each modal host made: its content is shown apart from the root views.
    void setModalHostObserver(std::function<void(ReactModalHostView&)> observer);

    void addRoot(int tag, std::weak_ptr<View> root);
    void removeRoot(int tag);
    void apply(const MountBatch& batch);

    std::shared_ptr<View> view(int tag) const;
    // The root view `view` hangs under; null when it hangs under none of this registry's.
    std::shared_ptr<View> rootOf(const View& view) const;
    // The React tag of the nearest view at or above `view` that this registry made; 0 when none is.
    int reactTagAt(const View* view) const;

private:
    struct Entry {
        std::shared_ptr<View> view;
        std::shared_ptr<ViewManager> manager;
    };

    void setRootChildren(View& root, const std::vector<std::shared_ptr<View>>& children);

    ViewEventSink events_;
    std::function<void(ReactModalHostView&)> modalHostObserver_;
    std::map<int, Entry> views_;
    std::map<int, std::weak_ptr<View>> roots_;
};

}  // namespace kit
