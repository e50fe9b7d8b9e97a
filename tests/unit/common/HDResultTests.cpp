#include <gtest/gtest.h>

#include <unordered_set>

#include "common/HDResult.h"

TEST(HttpResponseCode, ConvertsBothWaysAndUnknownIntegersGiveNoCase)
{
    for (HttpResponseCode code : allHttpResponseCodes)
        EXPECT_EQ(httpResponseCodeFromRawValue(rawValue(code)), code) << rawValue(code);
    EXPECT_EQ(httpResponseCodeFromRawValue(888890), HttpResponseCodeRechargeNoOpen);
    EXPECT_EQ(httpResponseCodeFromRawValue(-1009), HttpResponseCodeErrorFailedConnect);
    EXPECT_EQ(httpResponseCodeFromRawValue(3), std::nullopt);
    EXPECT_EQ(httpResponseCodeFromRawValue(-1004), std::nullopt);

    std::unordered_set<HttpResponseCode> distinct(allHttpResponseCodes.begin(), allHttpResponseCodes.end());
    EXPECT_EQ(distinct.size(), 19u);
}

TEST(HDResult, ReadsStatusAndMessageFromAnyJsonValue)
{
    static const struct {
        const char* json;
        HttpResponseCode code;
        std::optional<std::string> message;
    } cases[] = {
        {R"({"status": 1})", HttpResponseCodeSuccess, std::nullopt},
        {R"({"status": -1009})", HttpResponseCodeErrorFailedConnect, std::nullopt},
        {R"({"status": 3})", HttpResponseCodeUnkonwError, std::nullopt},
        {R"({"status": 90000})", HttpResponseCodeUnkonwError, std::nullopt},
        {R"({})", HttpResponseCodeFail, std::nullopt},
        {R"({"status": "1"})", HttpResponseCodeSuccess, std::nullopt},
        {R"({"status": " -999abc"})", HttpResponseCodeCancel, std::nullopt},
        {R"({"status": "none"})", HttpResponseCodeFail, std::nullopt},
        {R"({"status": true})", HttpResponseCodeSuccess, std::nullopt},
        {R"({"status": 5.9})", HttpResponseCodeSessionTimeOut, std::nullopt},
        {R"({"status": null})", HttpResponseCodeFail, std::nullopt},
        {R"({"status": [1]})", HttpResponseCodeFail, std::nullopt},
        {R"({"status": "99999999999999999999999"})", HttpResponseCodeUnkonwError, std::nullopt},
        {R"({"status": -1, "msg": "网络异常"})", HttpResponseCodeConnectServerFail, "网络异常"},
        {R"({"status": 1, "msg": ""})", HttpResponseCodeSuccess, std::nullopt},
        {R"({"status": 1, "msg": 12})", HttpResponseCodeSuccess, "12"},
        {R"({"status": 1, "msg": false})", HttpResponseCodeSuccess, "false"},
        {R"({"status": 1, "msg": {"a": 1}})", HttpResponseCodeSuccess, std::nullopt},
        {R"([1, 2])", HttpResponseCodeFail, std::nullopt},
        {R"("text")", HttpResponseCodeFail, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto json = kit::Value::parse(c.json);
        const auto result = HDResult::create(json);
        EXPECT_EQ(result->errorCode(), c.code) << c.json;
        EXPECT_EQ(result->message(), c.message) << c.json;
        EXPECT_EQ(result->noResult(), false) << c.json;
        EXPECT_EQ(result->response(), json) << c.json;
    }
}

TEST(HDResult, QueriesSuccessAndSessionTimeOut)
{
    EXPECT_TRUE(HDResult::create({{"status", 1}})->isSuccess());
    EXPECT_FALSE(HDResult::create({{"status", 1}})->isSessionTimeOut());
    EXPECT_TRUE(HDResult::create({{"status", 5}})->isSessionTimeOut());
    EXPECT_FALSE(HDResult::create({{"status", 5}})->isSuccess());

    auto result = HDResult::create({{"status", 1}});
    result->setErrorCode(std::nullopt);
    EXPECT_FALSE(result->isSuccess());
}
