#pragma once

// The page methods a legacy game page's "CallNative" offers its scripts, in their declared order.
class BGJavaScriptDelegate {
public:
    virtual ~BGJavaScriptDelegate() = default;

    virtual bool isWebView() = 0;
    virtual void closeGame() = 0;
};
