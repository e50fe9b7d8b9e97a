#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class ScriptModule;

// The script modules known to the process, by class name, registered when their class is loaded
// (static initialisation, through KIT_SCRIPT_MODULE or a ScriptModuleRegistrar). Every bridge makes
// one instance of each through its factory. Any thread.
class ScriptModuleRegistry {
public:
    using Factory = std::function<std::shared_ptr<ScriptModule>()>;
    struct Entry {
        std::string className;
        // What the script calls it; the class name when registered with an empty name.
        std::string moduleName;
        Factory factory;
    };

    // A second registration of the same class replaces the first.
    static void registerModule(std::string className, std::string moduleName, Factory factory);
    // In registration order.
    static std::vector<Entry> modules();
};

// Registers a module class while the program starts: a namespace-scope object of this type is the
// module's "class loaded" moment.
struct ScriptModuleRegistrar {
    ScriptModuleRegistrar(std::string className, std::string moduleName, ScriptModuleRegistry::Factory factory)
    {
        ScriptModuleRegistry::registerModule(std::move(className), std::move(moduleName), std::move(factory));
    }
};

}  // namespace kit

// In the module's source file: KIT_SCRIPT_MODULE(ToastModule, "") registers the class under its own
// name, made by ToastModule::create(). The object file must be linked into the program for its
// registration to run: a file in a static library that nothing else refers to is left out.
#define KIT_SCRIPT_MODULE(Class, moduleName)                                                               \
    static const ::kit::ScriptModuleRegistrar kitScriptModuleRegistrar##Class(#Class, moduleName,          \
                                                                            [] { return Class::create(); })
