#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/HttpResponseCode.h"
#include "platform/foundation/Value.h"

// A result record made from a JSON object with a status code under "status" and a message under
// "msg". The web containers make one for a load failure; checkResult turns it into a placeholder.
class HDResult {
public:
    // The only way to make one. The code is always set: an unknown status gives HttpResponseCodeUnkonwError.
    static std::shared_ptr<HDResult> create(const kit::Value& json);
    HDResult(const HDResult&) = delete;
    HDResult& operator=(const HDResult&) = delete;

    const std::optional<HttpResponseCode>& errorCode() const { return errorCode_; }
    void setErrorCode(std::optional<HttpResponseCode> code) { errorCode_ = code; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
    const std::optional<bool>& noResult() const { return noResult_; }
    void setNoResult(std::optional<bool> noResult) { noResult_ = noResult; }
    const std::optional<kit::Value>& response() const { return response_; }
    void setResponse(std::optional<kit::Value> response) { response_ = std::move(response); }

    bool isSuccess() const { return errorCode_ == HttpResponseCodeSuccess; }
    bool isSessionTimeOut() const { return errorCode_ == HttpResponseCodeSessionTimeOut; }

private:
    HDResult() = default;

    std::optional<HttpResponseCode> errorCode_;
    std::optional<std::string> message_;
    std::optional<bool> noResult_;
    std::optional<kit::Value> response_;
};
