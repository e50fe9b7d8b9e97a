/*
 * Stands in for a web engine in tests: the engine makes contents that record what their views ask,
 * and the test then sends progress, script answers and navigation questions back through them. The
 * engine shares ownership of its contents, while a content holds its client weakly, so reports to
 * a view that has gone do nothing.
 */
#include "platform/testing/RecordingWebEngine.h"

#include <vector>

namespace kit::testing {

void RecordingWebContent::reportProgress(double progress)
{
    progress_ = progress;
    if (auto view = client())
        view->progressChanged(progress);
}

bool RecordingWebContent::answerEvaluation(const std::string& script, Result<Value> answer)
{
    for (auto it = evaluations.begin(); it != evaluations.end(); ++it) {
        if (!script.empty() && it->script != script)
            continue;
        // The completion may ask for another evaluation, which adds to this vector and can
        // invalidate the iterator, so the entry is taken out before the call.
        auto completion = std::move(it->completion);
        evaluations.erase(it);
        completion(std::move(answer));
        return true;
    }
    return false;
}

std::optional<WKNavigationActionPolicy> RecordingWebContent::decide(const WebNavigationAction& action)
{
    auto view = client();
    if (!view)
        return std::nullopt;
    std::vector<WKNavigationActionPolicy> answers;
    view->decideNavigationAction(action, [&answers](WKNavigationActionPolicy policy) { answers.push_back(policy); });
    // An engine takes exactly one answer; anything else is the view's fault and reads as none.
    return answers.size() == 1 ? std::optional(answers[0]) : std::nullopt;
}

void RecordingWebEngine::answerPendingEvaluations()
{
    // An answer may start another evaluation; that one is answered too.
    bool answered = true;
    while (answered) {
        answered = false;
        // Walks a copy, because a completion may make a new web view and so add to `contents`; the
        // next pass reaches that one.
        for (const auto& content : std::vector(contents))
            while (content->answerEvaluation("", Result<Value>::failure("the page is gone")))
                answered = true;
    }
}

std::shared_ptr<RecordingWebEngine> RecordingWebEngine::install()
{
    auto engine = std::make_shared<RecordingWebEngine>();
    WebEngine::install(engine);
    return engine;
}

std::shared_ptr<WebContent> RecordingWebEngine::makeContent(std::weak_ptr<WebContentClient> client,
                                                            const WebContentSettings& settings)
{
    auto content = std::make_shared<RecordingWebContent>(std::move(client), settings);
    contents.push_back(content);
    return content;
}

}  // namespace kit::testing
