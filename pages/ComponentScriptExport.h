#pragma once

#include "pages/PageScriptDelegate.h"

// The page methods the shared "AppInvokeModel" offers the pages shown inside the script layer's
// screens: those of a legacy game page, in the same order, then postMessage.
class ComponentScriptExport : public PageScriptDelegate {
public:
    virtual void postMessage(const kit::Value& message) = 0;
};
