#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/script/ScriptError.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace kit {

class ScriptBridge;

// The view a bundle's component draws into. Made on the main thread with the bridge, the name the
// bundle registered the component under, and its initial properties; the component runs once the
// bundle is loaded and the view has its size, and the UI manager mounts the native views it makes
// here. Holds its bridge. Main thread only.
class ScriptRootView : public View {
public:
    static std::shared_ptr<ScriptRootView> create(std::shared_ptr<ScriptBridge> bridge, std::string moduleName,
                                                  Value initialProperties);
    ~ScriptRootView() override;

    std::shared_ptr<ScriptBridge> bridge() const { return bridge_; }
    const std::string& moduleName() const { return moduleName_; }
    const Value& initialProperties() const { return initialProperties_; }

    // The runtime calls this when the bundle cannot run: a red panel with the error replaces whatever
    // is drawn.
    void showError(const ScriptError& error);
    // The red panel's text; nothing while no error is shown.
    std::optional<std::string> errorText() const;

    void layoutSubviews() override;

protected:
    ScriptRootView();

private:
    std::shared_ptr<ScriptBridge> bridge_;
    std::string moduleName_;
    Value initialProperties_;
    int tag_ = 0;
    Size laidOutSize_{-1, -1};
    std::shared_ptr<View> errorPanel_;
    std::shared_ptr<Label> errorLabel_;
};

}  // namespace kit
