#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "demo/DemoSite.h"
#include "demo/SlideCaptcha.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Value.h"
#include "tests/unit/script/ReactNativeTestBundle.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/WaitUntil.h"

namespace {

using kit::testing::waitUntil;

// The defaults stay unless a whole HTTP/1.1 head arrived. head runs from the status line up to the
// blank line, without it; body is what followed, exactly as received.
struct Response {
    int status = 0;
    std::string head;
    std::string body;
};

int portOf(const std::string& address)
{
    return std::stoi(address.substr(address.rfind(':') + 1));
}

// One request written byte for byte, so paths reach the server exactly as given; 0 when nothing answers.
Response exchange(int port, const std::string& request)
{
    Response response;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Ten seconds for one recv, not for the exchange: a silent server ends the read loop instead
    // of hanging the test.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string raw;
    // A short send counts as a failure. MSG_NOSIGNAL turns a connection closed by the peer into an
    // error return, where SIGPIPE would end the test program.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[16384];
        // Reads until the server closes the connection, which is why the requests ask for
        // Connection: close. A kept connection would hold the loop until the receive limit.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t split = raw.find("\r\n\r\n");
    if (raw.starts_with("HTTP/1.1 ") && split != std::string::npos) {
        // "HTTP/1.1 " is 9 characters long, so atoi starts at the code and stops at the space
        // after it: "HTTP/1.1 404 Not Found" gives 404.
        response.status = std::atoi(raw.c_str() + 9);
        response.head = raw.substr(0, split);
        response.body = raw.substr(split + 4);
    }
    return response;
}

// The site answers on the main loop, so the client runs on a thread of its own meanwhile.
Response get(const std::string& address, const std::string& target, const std::string& headers = "")
{
    Response response;
    std::atomic<bool> done = false;
    std::thread client([&] {
        // The last line break closes the head, so whatever is passed in headers must end each of
        // its lines with its own "\r\n".
        response = exchange(portOf(address), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                                 headers + "\r\n");
        // Set after response is written, so a true flag means the exchange is over.
        done = true;
        // An empty task gives the main loop something to wake for, now that the flag is set.
        kit::MainQueue::async([] {});
    });
    waitUntil([&] { return done.load(); });
    // Joined even if waitUntil gave up: the thread writes to locals of this function, and a
    // std::thread destroyed while joinable ends the program.
    client.join();
    return response;
}

// Works as get does. The form goes out as it is given, so the caller escapes what needs escaping,
// and Content-Length counts its bytes.
Response post(const std::string& address, const std::string& target, const std::string& form)
{
    Response response;
    std::atomic<bool> done = false;
    std::thread client([&] {
        response = exchange(portOf(address), "POST " + target +
                                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                                 std::to_string(form.size()) + "\r\n\r\n" + form);
        done = true;
        kit::MainQueue::async([] {});
    });
    waitUntil([&] { return done.load(); });
    client.join();
    return response;
}

// Each test gets a new fixture and with it a site of its own, so neither a stopped site nor
// captcha state carries over to the next test.
class DemoSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 leaves the choice of a free port to the system, so tests running side by side do
        // not collide. The address actually bound comes back as the value.
        const auto started = site->start(0);
        ASSERT_TRUE(started.ok()) << started.error();
        address = started.value();
    }

    std::shared_ptr<DemoSite> site = DemoSite::create();
    std::string address;
};

}  // namespace

TEST_F(DemoSiteTest, ListensOnLoopbackAndStopsListening)
{
    // regex_match covers the whole string, so a trailing slash or path would fail, and the first
    // digit rules out port 0.
    EXPECT_TRUE(std::regex_match(address, std::regex(R"(http://127\.0\.0\.1:[1-9][0-9]*)"))) << address;
    EXPECT_EQ(site->address(), address);
    // Starting a site that already runs answers the address it has, whatever port is asked for.
    EXPECT_EQ(site->start(0).value(), address);

    site->stop();
    EXPECT_FALSE(site->isRunning());
    EXPECT_EQ(site->address(), "");
    // Uses the copy saved in SetUp, since the site's own address is empty by now and has no port
    // to read.
    EXPECT_EQ(get(address, "/").status, 0);

    EXPECT_FALSE(DemoSite::create("/no/such/folder")->start(0).ok());
    // 70000 is above 65535, the highest TCP port. The site is stopped here, so this start cannot
    // succeed merely by answering a running address.
    EXPECT_FALSE(site->start(70000).ok());
}

TEST_F(DemoSiteTest, ServesTheSiteFilesWithTheirContentTypes)
{
    // The fish page is asked for with a query, which must not become part of the file name looked
    // up.
    static const struct {
        const char* target;
        int status;
        const char* contentType;
    } cases[] = {
        {"/", 200, "text/html"},
        {"/index.html", 200, "text/html"},
        {"/site.css", 200, "text/css"},
        {"/picture.png", 200, "image/png"},
        {"/game/fish.html?from=lobby", 200, "text/html"},
        {"/no-such-page.html", 404, "text/plain"},
    };
    for (const auto& c : cases) {
        const Response response = get(address, c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        // Looks for the beginning of the header value, so a charset may follow the type.
        EXPECT_NE(response.head.find(std::string("Content-Type: ") + c.contentType), std::string::npos)
            << c.target << "\n" << response.head;
    }
}

TEST_F(DemoSiteTest, RefusesEveryPathThatWouldLeaveTheSiteFolder)
{
    // The secret lies beside the site folder, one level up, so a single ".." that got through
    // would reach it.
    kit::testing::TemporaryDirectory home;
    std::filesystem::create_directories(home / "site" / "game");
    kit::testing::TemporaryDirectory::write(home / "site" / "index.html", "<p>inside</p>");
    kit::testing::TemporaryDirectory::write(home / "secret.txt", "outside the site");
    auto jail = DemoSite::create(home / "site");
    const std::string jailAddress = jail->start(0).value();

    // "%252E" decodes to "%2E" and only a second decoding makes it a dot. "%5C" is a backslash,
    // "%00" a NUL, "%E6%B8" a UTF-8 sequence that lacks its last byte, and "%zz" no escape at all.
    static const struct {
        const char* target;
        int status;
    } cases[] = {
        // The request's own dot segments, escaped or not, are resolved within the path before it is read.
        {"/../secret.txt", 404},
        {"/%2E%2E/secret.txt", 404},
        {"/game/%2e%2e/%2e%2e/secret.txt", 404},
        // Those that only decoding reveals are refused.
        {"/%252E%252E/secret.txt", 403},
        {"/game/%252e%252e/%252e%252e/secret.txt", 403},
        {"/..%5Csecret.txt", 403},
        {"/%00secret.txt", 400},
        {"/%E6%B8", 400},
        {"/%zz", 400},
    };
    for (const auto& c : cases) {
        const Response response = get(jailAddress, c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        // Checked apart from the status, since an error answer could still carry the file's text.
        EXPECT_EQ(response.body.find("outside the site"), std::string::npos) << c.target;
    }
    // Shows that this site does serve its folder, so the refusals above do not come from a site
    // that answers nothing.
    EXPECT_EQ(get(jailAddress, "/").body, "<p>inside</p>");
}

TEST_F(DemoSiteTest, FindsTheFyPageByItsEncodedAndItsTwiceEncodedAddress)
{
    // "%25" is an escaped percent sign, so decoding the second address once gives the first. Both
    // must lead to the same file.
    for (const std::string target : {"/fy/%E6%B8%B8%E6%88%8F.html", "/fy/%25E6%25B8%25B8%25E6%2588%258F.html"}) {
        const Response response = get(address, target);
        EXPECT_EQ(response.status, 200) << target;
        // The page shows the path as the server received it.
        EXPECT_NE(response.body.find("<div id=\"raw\" class=\"mono\">" + target + "</div>"), std::string::npos) << target;
    }
}

TEST_F(DemoSiteTest, TheBcPageAndTheEchoShowTheRefererTheirRequestCarried)
{
    // Holds &, < and >, which the page must escape as HTML while the JSON echo gives them back
    // unchanged.
    const std::string referer = "http://127.0.0.1/bc/index.html?a=1&b=<2>";
    const Response page = get(address, "/bc/index.html", "Referer: " + referer + "\r\n");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<div id=\"referer\" class=\"mono\">http://127.0.0.1/bc/index.html?a=1&amp;b=&lt;2&gt;</div>"),
              std::string::npos);
    // Without the header the element is still there, but empty.
    EXPECT_NE(get(address, "/bc/index.html").body.find("<div id=\"referer\" class=\"mono\"></div>"), std::string::npos);

    const Response echo = get(address, "/echo/headers?x=1", "Referer: " + referer + "\r\n");
    ASSERT_EQ(echo.status, 200);
    const auto json = kit::parseJSON(echo.body);
    ASSERT_TRUE(json.ok()) << echo.body;
    EXPECT_EQ(json.value()["headers"]["Referer"], referer);
    // The echoed path keeps its query.
    EXPECT_EQ(json.value()["path"], "/echo/headers?x=1");
    EXPECT_EQ(json.value()["method"], "GET");
}

TEST(DemoSiteRun, TheShippedStationHandsTheLobbyTheRunningSiteAsItsDomain)
{
    kit::testing::TemporaryDirectory home;
    kit::testing::TemporaryDirectory::write(home / "lobby.js", kit::testing::harnessBundle(R"JS(
AppRegistry.registerComponent('TALVENOR', () => (props) => {
  setTimeout(() => { console.log('domainOwn ' + props.domainOwn); NativeModules.SplashScreen.hide(); }, 0);
  return h(Text, null, 'lobby');
});
)JS"));
    // The Info.plist beside the program, as shipped.
    const std::string command = "env -u TALVENOR_INFO_PLIST XDG_DATA_HOME=" + (home / "data").string() +
        " XDG_CACHE_HOME=" + (home / "cache").string() + " XDG_CONFIG_HOME=" + (home / "config").string() + " " +
        TALVENOR_BINARY + " run --bundle " + (home / "lobby.js").string() + " --exit-when-ready --trace " + (home / "trace").string() +
        " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::istringstream trace(kit::testing::TemporaryDirectory::read(home / "trace"));
    std::string domain;
    for (std::string line; std::getline(trace, line);) {
        const auto entry = kit::parseJSON(line);
        if (entry.ok() && entry.value().value("type", "") == "console" &&
            entry.value().value("text", "").starts_with("domainOwn "))
            domain = entry.value()["text"].get<std::string>().substr(10);
    }
    EXPECT_TRUE(std::regex_match(domain, std::regex(R"(http://127\.0\.0\.1:[1-9][0-9]*)"))) << domain;
}

TEST_F(DemoSiteTest, ServesTheSlideCaptchaFromRegistrationToValidation)
{
    const auto registered = kit::Value::parse(get(address, "/demo/gt/register-slide").body);
    const std::string gt = registered["gt"], challenge = registered["challenge"];
    const auto puzzle = get(address, "/demo/gt/get-slide?gt=" + gt + "&challenge=" + challenge);
    ASSERT_EQ(puzzle.status, 200);
    EXPECT_NE(puzzle.head.find("application/json"), std::string::npos);
    EXPECT_EQ(kit::Value::parse(puzzle.body)["width"], 300.0);

    // A browser's user would find the gap by eye; the test asks the site for it.
    const auto gap = site->captcha().gapX(challenge);
    ASSERT_TRUE(gap);
    // Two off the gap on purpose, since a near hit must pass: a gap at 120 is answered with 122.
    const std::string answer = "gt=" + gt + "&challenge=" + challenge + "&x=" + std::to_string(*gap + 2);
    const auto checked = kit::Value::parse(post(address, "/demo/gt/check-slide", answer).body);
    ASSERT_EQ(checked["success"], true);
    const std::string validate = checked["validate"];
    // The seccode is the validate value followed by "|jordan", with the bar escaped as %7C for the
    // form.
    const std::string form = "challenge=" + challenge + "&validate=" + validate + "&seccode=" + validate + "%7Cjordan";
    EXPECT_EQ(kit::Value::parse(post(address, "/demo/gt/validate-slide", form).body)["status"], "success");
    // The same form a second time must fail: a validation is good for one use.
    EXPECT_EQ(kit::Value::parse(post(address, "/demo/gt/validate-slide", form).body)["status"], "fail");

    // What the protocol does not know is a 404 with a JSON error; an x that is no finite number is wrong.
    EXPECT_EQ(get(address, "/demo/gt/get-slide?gt=" + gt + "&challenge=nope").status, 404);
    EXPECT_EQ(get(address, "/demo/gt/check-slide").status, 404);
    // Takes a new challenge and fetches its puzzle first, as above, so that x is what the check
    // turns on.
    const std::string next = kit::Value::parse(get(address, "/demo/gt/register-slide").body)["challenge"];
    get(address, "/demo/gt/get-slide?gt=" + gt + "&challenge=" + next);
    // 1e400 is beyond the range of a double, which ends near 1.8e308.
    const auto huge = post(address, "/demo/gt/check-slide", "gt=" + gt + "&challenge=" + next + "&x=1e400");
    EXPECT_EQ(kit::Value::parse(huge.body)["success"], false);
}
