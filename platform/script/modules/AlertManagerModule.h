#pragma once

#include <memory>
#include <vector>

#include "platform/script/ScriptModule.h"

namespace kit {

class AlertController;

// NativeModules.AlertManager: React Native's Alert.alert and Alert.prompt on iOS. alertWithArgs(args,
// callback) shows kit's alert over the key window's top presented controller: args carry the title,
// message, buttons as a list of one-key dictionaries ({"0": "OK"}), the keys of the cancel and the
// destructive button, the type ('default', 'plain-text', 'secure-text' or 'login-password') and the
// first field's defaultValue. A tapped button answers callback(key) — with the typed text, or
// {login, password}, for a prompt — once. keyboardType, preferredButtonKey and userInterfaceStyle
// change nothing here: the keyboard is the computer's, and kit's alerts have one look. A second alert
// goes over the first. Made per bridge; its methods run on the main thread, where its alerts live;
// when the bridge goes, the alerts it left on screen go too.
class AlertManagerModule : public ScriptModule {
public:
    static std::shared_ptr<AlertManagerModule> create();
    ~AlertManagerModule() override;

    MethodQueue methodQueue() const override { return MethodQueue::main; }

    // Main thread: the alert alertWithArgs shows for `args`, each of its buttons answering through
    // `callback`; none, after one log line, for arguments that describe no alert.
    static std::shared_ptr<AlertController> makeAlert(const Value& args, ScriptCallback callback);

private:
    AlertManagerModule();

    // Main thread: the alerts shown, to take away with the bridge.
    std::vector<std::weak_ptr<AlertController>> shown_;
};

}  // namespace kit
