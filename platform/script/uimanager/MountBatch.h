#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/script/uimanager/ShadowTree.h"

namespace kit {

// What one batch of the script's UI manager calls changes on screen, made on the layout queue and
// applied on the main thread in this order: views made, props changed, views dropped, children set,
// frames placed, paragraphs set.
struct MountBatch {
    struct Create {
        int tag;
        std::string viewName;
        Value props;
    };
    struct Update {
        int tag;
        Value props;
    };
    struct Children {
        int tag;
        std::vector<int> children;
    };
    struct Text {
        int tag;
        ShadowTree::TextContent content;
    };
    struct Command {
        int tag;
        Value command;
        Value arguments;
    };

    std::vector<Create> created;
    std::vector<Update> updated;
    std::vector<int> removed;
    std::vector<Children> children;
    std::vector<ShadowTree::LaidOut> frames;
    std::vector<Text> texts;
    // Sent to their views after the rest, in the order the script sent them.
    std::vector<Command> commands;

    bool empty() const
    {
        return created.empty() && updated.empty() && removed.empty() && children.empty() && frames.empty()
            && texts.empty() && commands.empty();
    }
};

}  // namespace kit
