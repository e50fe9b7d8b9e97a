/*
 * Checks how a ScriptMethod works out its script name, argument count and promise style from an
 * Objective-C style signature.
 */
#include <gtest/gtest.h>

#include "platform/script/ScriptMethod.h"

using kit::ScriptMethod;

TEST(ScriptMethod, NameArgumentsAndPromiseStyleComeFromTheSignature)
{
    // A final resolve and reject pair is not counted: pushGameDetailPage has three parameters but
    // one argument. In 'pair' the two come in reverse order, so both count and it is no promise.
    // An explicit name wins over the signature's, as with 'show', and the parentheses of a block
    // type add no argument.
    static const struct {
        ScriptMethod method;
        std::string name;
        size_t arguments;
        bool promise;
    } cases[] = {
        {{"", "clearCache", false}, "clearCache", 0, false},
        {{"", "iOSToast:(NSString *)message", false}, "iOSToast", 1, false},
        {{"", "  JPushAppKey : (NSDictionary *) params", false}, "JPushAppKey", 1, false},
        {{"", "pushGameDetailPage:(NSString *)params resolve:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
         "pushGameDetailPage", 1, true},
        {{"", "load:(RCTPromiseResolveBlock)resolve rejecter:(RCTPromiseRejectBlock)reject", false}, "load", 0, true},
        {{"", "pair:(ScriptReject)a with:(ScriptResolve)b", false}, "pair", 2, false},
        {{"", "nested:(void (^)(int))block other:(id)value", false}, "nested", 2, false},
        {{"show", "showWithMessage:(NSString *)text", true}, "show", 1, false},
        {{"", "", false}, "", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.method.scriptName(), c.name) << c.method.signature;
        EXPECT_EQ(c.method.argumentCount(), c.arguments) << c.method.signature;
        EXPECT_EQ(c.method.isPromise(), c.promise) << c.method.signature;
    }
}
