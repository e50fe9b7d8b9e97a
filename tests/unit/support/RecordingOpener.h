#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/ui/URLOpener.h"

// Opens addresses of the schemes it is given and records what it was asked to open. It answers at once,
// or on the main queue, as the system's opener does.
class RecordingOpener : public kit::URLOpener {
public:
    enum class Answer { atOnce, onMainQueue };

    explicit RecordingOpener(std::set<std::string> schemes, Answer answer = Answer::atOnce)
        : schemes_(std::move(schemes)), answer_(answer)
    {
    }
    bool canOpenURL(const kit::URL& url) override { return schemes_.count(url.scheme()) != 0; }
    void openURL(const kit::URL& url, std::function<void(bool)> completion) override
    {
        opened.push_back(url.absoluteString());
        if (!completion)
            return;
        const bool opens = canOpenURL(url);
        if (answer_ == Answer::onMainQueue)
            kit::MainQueue::async([completion = std::move(completion), opens] { completion(opens); });
        else
            completion(opens);
    }
    std::vector<std::string> opened;

private:
    std::set<std::string> schemes_;
    Answer answer_;
};
