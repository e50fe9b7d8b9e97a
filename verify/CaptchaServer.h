#pragma once

#include <string>

// Where the captcha server is: Info.plist TalvenorCaptchaServer (e.g. "http://127.0.0.1:8080"), or the
// builtin site when that is "builtin" or absent. Its registration and validation addresses are
// /demo/gt/register-slide and /demo/gt/validate-slide under it.
namespace captchaserver {

std::string base();
std::string registerEndpoint();
std::string validateEndpoint();
// Whether the captcha needs the builtin site.
bool usesBuiltinSite();

}  // namespace captchaserver
