#pragma once

#include <array>
#include <cstdint>
#include <optional>

// Result codes of the site's server interface and of the network layer. The negative codes below -2
// are the URL-loading error codes: -1009 not connected, -999 cancelled, -1001 timed out, -1005
// connection lost. Equality and hashing go by the raw value, as for any enumeration.
enum HttpResponseCode : std::int64_t {
    HttpResponseCodeFail = 0,
    HttpResponseCodeSuccess = 1,
    HttpResponseCodeConnectServerFail = -1,
    HttpResponseCodeConnectFail = -2,
    HttpResponseCodeSessionTimeOut = 5,
    HttpResponseCodeWeiHu = 6,
    HttpResponseCodeThirdPartWeiHu = 7,
    HttpResponseCodeSiteDisable = 8,
    HttpResponseCodeAPPDisable = 11,
    HttpResponseCodeModifyBank = 888888,
    HttpResponseCodeNoBank = 888889,
    HttpResponseCodeRechargeNoOpen = 888890,
    HttpResponseCodeUserCode = 1111,
    HttpResponseCodeForceUpdatePwd = 1112,
    HttpResponseCodeUnkonwError = 90000,
    HttpResponseCodeErrorFailedConnect = -1009,
    HttpResponseCodeCancel = -999,
    HttpResponseCodeTimeOut = -1001,
    HttpResponseCodeNetConnectFail = -1005,
};

// Every case, in declared order.
inline constexpr std::array<HttpResponseCode, 19> allHttpResponseCodes = {
    HttpResponseCodeFail,           HttpResponseCodeSuccess,        HttpResponseCodeConnectServerFail,
    HttpResponseCodeConnectFail,    HttpResponseCodeSessionTimeOut, HttpResponseCodeWeiHu,
    HttpResponseCodeThirdPartWeiHu, HttpResponseCodeSiteDisable,    HttpResponseCodeAPPDisable,
    HttpResponseCodeModifyBank,     HttpResponseCodeNoBank,         HttpResponseCodeRechargeNoOpen,
    HttpResponseCodeUserCode,       HttpResponseCodeForceUpdatePwd, HttpResponseCodeUnkonwError,
    HttpResponseCodeErrorFailedConnect, HttpResponseCodeCancel,     HttpResponseCodeTimeOut,
    HttpResponseCodeNetConnectFail,
};

constexpr std::int64_t rawValue(HttpResponseCode code)
{
    return static_cast<std::int64_t>(code);
}

// The case with this raw value, or none for any other integer.
constexpr std::optional<HttpResponseCode> httpResponseCodeFromRawValue(std::int64_t raw)
{
    for (HttpResponseCode code : allHttpResponseCodes) {
        if (rawValue(code) == raw)
            return code;
    }
    return std::nullopt;
}
