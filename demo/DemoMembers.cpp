#include "demo/DemoMembers.h"

#include <glib.h>

#include "platform/foundation/Log.h"

namespace {

// The demo station's test member, a fixture of this stand-in server like the site's pages.
constexpr const char* demoAccount = "demo";
constexpr const char* demoPassword = "talvenor888";
// Nobody signs in with more than this.
constexpr std::size_t longestField = 128;

kit::Value message(const char* text)
{
    return {{"message", text}};
}

}  // namespace

DemoMembers::DemoMembers()
    : passwords_{{demoAccount, demoPassword}}
{
}

DemoMembers::Answer DemoMembers::login(const std::string& body)
{
    const auto parsed = kit::parseJSON(body);
    const kit::Value& form = parsed.ok() ? parsed.value() : kit::Value();
    if (!form.is_object() || !form.value("account", kit::Value()).is_string() || !form.value("password", kit::Value()).is_string()) {
        kit::log::info("demo site: a sign-in without an account and a password as text; answered 400");
        return {400, message("请输入账号和密码")};
    }
    const std::string account = form["account"], password = form["password"];
    const auto found = passwords_.find(account);
    if (account.size() > longestField || password.size() > longestField || found == passwords_.end() || found->second != password) {
        kit::log::info("demo site: a sign-in with a wrong account or password; answered 401");
        return {401, message("账号或密码错误")};
    }
    g_autofree char* token = g_uuid_string_random();
    sessions_[token] = account;
    return {200, {{"token", token}, {"nickname", account + " 会员"}}};
}

DemoMembers::Answer DemoMembers::profile(const std::string& authorization) const
{
    const std::string prefix = "Bearer ";
    const auto found = authorization.starts_with(prefix) ? sessions_.find(authorization.substr(prefix.size())) : sessions_.end();
    if (found == sessions_.end())
        return {401, message("登录已失效，请重新登录")};
    return {200, {{"nickname", found->second + " 会员"}, {"balance", 8888}}};
}
