#pragma once

#include <map>
#include <string>

#include "platform/foundation/Value.h"

// The demo site's members, as a station's server keeps them: an account signs in with its password and
// gets a session token, which the site then knows. The demo has one member, "demo" (the README tells
// testers its password), and no way to register. Main thread (the site's).
class DemoMembers {
public:
    struct Answer {
        int status = 200;
        kit::Value body;
    };

    DemoMembers();

    // POST /demo/api/login with {"account", "password"} as JSON: 200 {"token", "nickname"}, 401 with a
    // message for a wrong account or password, 400 for a body that is no such object.
    Answer login(const std::string& body);
    // GET /demo/api/profile with the token in "Authorization: Bearer …": 200 {"nickname", "balance"},
    // 401 when the token is not one the site gave.
    Answer profile(const std::string& authorization) const;

private:
    std::map<std::string, std::string> passwords_;
    std::map<std::string, std::string> sessions_;  // token → account
};
