#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/URLOpener.h"

// Opens addresses of the schemes it is given, answering at once, and records what it was asked to open.
class RecordingOpener : public kit::URLOpener {
public:
    explicit RecordingOpener(std::set<std::string> schemes) : schemes_(std::move(schemes)) {}
    bool canOpenURL(const kit::URL& url) override { return schemes_.count(url.scheme()) != 0; }
    void openURL(const kit::URL& url, std::function<void(bool)> completion) override
    {
        opened.push_back(url.absoluteString());
        if (completion)
            completion(canOpenURL(url));
    }
    std::vector<std::string> opened;

private:
    std::set<std::string> schemes_;
};
