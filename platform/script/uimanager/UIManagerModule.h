#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/script/ScriptModule.h"
#include "platform/script/uimanager/MountBatch.h"
#include "platform/script/uimanager/ShadowTree.h"
#include "platform/ui/Geometry.h"

namespace kit {

class TouchHandler;
class View;
class ViewRegistry;

// NativeModules.UIManager of a React Native bundle: the view commands React Native's renderer sends
// (createView, updateView, setChildren, manageChildren, view commands), the measurements it asks for,
// and the root views its components draw into. The commands change the shadow tree on the layout
// queue; at the end of each of the script's batches the tree is laid out and one MountBatch goes to
// the main thread, where the ViewRegistry makes, changes and places the native views. Layout events
// go back to the script from the layout queue. A modal's content is laid out at the window's size, as
// a root of its own, and its touches reach the script as a root view's do. Made per bridge; its
// methods run on the layout queue, the root views' calls on the main thread.
class UIManagerModule : public ScriptModule, public std::enable_shared_from_this<UIManagerModule> {
public:
    static std::shared_ptr<UIManagerModule> create();
    ~UIManagerModule() override;

    MethodQueue methodQueue() const override { return MethodQueue::layout; }
    Value constantsToExport() override { return Value::object(); }
    void batchDidComplete() override;

    // Main thread. A root view the script's component `tag` draws into; when it is laid out again,
    // rootViewChanged() gives the UI manager its new size.
    void registerRootView(int tag, const std::shared_ptr<View>& view);
    void rootViewChanged(int tag, const View& view);
    void unregisterRootView(int tag);
    // Main thread: the window, which a modal's content fills, is this size now.
    void windowChanged(const Size& size);
    // Main thread: the React tag of the script's view at or above `view`; 0 when none is.
    int reactTagAt(const View* view) const;
    // Main thread: the script's view of this tag, if it is on screen.
    std::shared_ptr<View> viewForTag(int tag) const;

private:
    UIManagerModule();
    void exportMethods();
    // Main thread: a watcher of the touches on a root of the script's views.
    std::shared_ptr<TouchHandler> makeTouchHandler();
    // Layout queue: lays the roots out and sends what changed to the main thread.
    void mount();
    void answerAfterMount(std::function<void()> answer);
    // Where a native view is: its frame in its superview, and its bounds in its root view and in the window.
    struct OnScreen {
        Rect frame;
        Rect inRoot;
        Rect inWindow;
    };
    // Answers on the main thread, after the views of the batch in progress are on screen; none when the
    // view is not.
    void answerOnScreen(int tag, std::function<void(const std::optional<OnScreen>&)> answer);
    void childrenChanged(int containerTag);
    void sendLayoutEvents(const std::vector<ShadowTree::LaidOut>& changes);
    // A safe-area view's props changed, or the screen's insets did: its padding or margin follows.
    void keepSafeArea(int tag, const std::string& viewName, const Value& changed);

    // Layout queue.
    ShadowTree shadow_;
    std::set<int> roots_;
    struct SafeAreaView {
        std::string viewName;
        Value props = Value::object();
    };
    std::map<int, SafeAreaView> safeAreaViews_;
    EdgeInsets safeAreaInsets_;
    Size windowSize_;
    MountBatch pending_;
    std::set<int> changedContainers_;
    std::vector<std::function<void()>> answers_;
    // Main thread.
    std::shared_ptr<ViewRegistry> registry_;
    std::map<int, std::shared_ptr<TouchHandler>> touchHandlers_;
};

}  // namespace kit
