// Answering requests: each type with the switch on and off, the capture rule
// by link and by file name, the bound, settings read at each request, and
// the session over a whole input. Then the same against the client's real
// settings and hand-off, observed by the URL recorder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "common/ProductVersion.h"
#include "bridge/ClientPort.h"
#include "capture/LinkEscaping.h"
#include "capture/LinkHandOff.h"
#include "bridge/MessageFraming.h"
#include "tests/bridge/MemoryStreams.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/bridge/ReplyFrames.h"
#include "bridge/RequestHandling.h"
#include "bridge/SystemClientPort.h"
#include "tests/support/UrlRecorder.h"
#include "common/VontaraClient.h"

namespace {

using bridge::Reply;
using bridge::Request;
using bridge::RequestType;
using bridge_tests::replies;
using nlohmann::json;

// A client whose settings the test sets and whose hand-offs it records; its
// bound is this process's, unless a test sets its own, and it refuses a link
// beyond it as the real hand-off does.
class FakeClient : public bridge::ClientPort {
public:
    bool enabled = false;
    std::wstring list;
    int enabledReads = 0;
    int listReads = 0;
    std::vector<std::wstring> handed;
    std::size_t bound = ::handOffLimit();

    bool isEnabled() override {
        ++enabledReads;
        return enabled;
    }
    std::wstring captureList() override {
        ++listReads;
        return list;
    }
    std::size_t handOffLimit() override { return bound; }
    bool handOff(const std::wstring& link) override {
        if (!handOffTextWithin(link.c_str(), bound)) return false;
        handed.push_back(link);
        return true;
    }
};

Request capture(std::wstring url, std::optional<std::wstring> fileName = std::nullopt) {
    return {RequestType::Capture, std::move(url), std::move(fileName)};
}

// The longest link whose hand-off text ("lumbrel://url:" and the link, which
// needs no escapes) this process's shell is given.
const std::size_t kLongestLinkLength = handOffLimit() - std::wcslen(vontara::kLinkUrlPrefix);
const std::wstring kLongestLink = L"http://h/" + std::wstring(kLongestLinkLength - 13, L'a') + L".zip";

TEST(RequestHandling, HelloGivesTheVersionAndTheSwitch) {
    for (bool enabled : {false, true}) {
        FakeClient client;
        client.enabled = enabled;
        const Reply reply = bridge::answerRequest({RequestType::Hello, {}, {}}, client);
        EXPECT_EQ(reply.kind, Reply::Kind::Hello);
        EXPECT_EQ(reply.text, VONTARA_PRODUCT_VERSION_TEXT);
        EXPECT_EQ(reply.value, enabled);
        EXPECT_EQ(client.listReads, 0);
        EXPECT_TRUE(client.handed.empty());
    }
}

TEST(RequestHandling, CapturesAListedDownloadByItsLinkOrItsFileName) {
    ASSERT_EQ(kLongestLink.size(), kLongestLinkLength);
    const struct {
        const char* name;
        Request request;
        bool captured;
    } cases[] = {
        {"listed link", capture(L"http://h/files/Pack.ZIP"), true},
        {"listed link, unlisted name", capture(L"http://h/pack.zip", L"pack.txt"), true},
        {"unlisted link, no name", capture(L"http://h/notes.txt"), false},
        {"link without extension, Chromium's base name", capture(L"http://h/get?id=3", L"pack.zip"), true},
        {"Firefox's Windows path", capture(L"http://h/get?id=3", L"C:\\Users\\me\\Downloads\\pack.rar"), true},
        {"Firefox's Linux path", capture(L"http://h/get?id=3", L"/home/me/Downloads/pack.rar"), true},
        {"a dot in a folder, none in the name", capture(L"http://h/get", L"C:\\dl.zip\\pack"), false},
        {"unlisted name", capture(L"http://h/get", L"notes.txt"), false},
        {"empty name", capture(L"http://h/get", L""), false},
        {"a ';' in the name, which a link's segment would cut", capture(L"http://h/get", L"report;v2.zip"), true},
        {"a '#' in the name, which a link would cut", capture(L"http://h/get", L"a#1.zip"), true},
        {"a name's last dot after a '#'", capture(L"http://h/get", L"pack.zip#1.txt"), false},
        {"the longest link", capture(kLongestLink), true},
        {"one unit beyond the bound", capture(kLongestLink + L"p"), false},
        {"beyond the bound, listed by name", capture(L"http://h/" + std::wstring(kLongestLinkLength, L'g'), L"a.zip"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClient client;
        client.enabled = true;
        client.list = L"|zip|RAR|";
        const Reply reply = bridge::answerRequest(c.request, client);
        EXPECT_EQ(reply.kind, Reply::Kind::Captured);
        EXPECT_EQ(reply.value, c.captured);
        EXPECT_EQ(client.handed, c.captured ? std::vector<std::wstring>{c.request.url} : std::vector<std::wstring>{});
    }
}

TEST(RequestHandling, CapturesNothingWithTheSwitchOffAndDoesNotReadTheList) {
    FakeClient client;
    client.list = L"|zip|";
    const Reply reply = bridge::answerRequest(capture(L"http://h/a.zip", L"a.zip"), client);
    EXPECT_EQ(reply.kind, Reply::Kind::Captured);
    EXPECT_FALSE(reply.value);
    EXPECT_EQ(client.listReads, 0);
    EXPECT_TRUE(client.handed.empty());
}

TEST(RequestHandling, AddLinkHandsOffWhateverTheSwitchUntilTheBoundRefuses) {
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        FakeClient client;
        client.enabled = enabled;
        const Reply kept = bridge::answerRequest({RequestType::AddLink, L"http://h/page.html", {}}, client);
        EXPECT_EQ(kept.kind, Reply::Kind::Handed);
        EXPECT_TRUE(kept.value);
        const Reply refused = bridge::answerRequest({RequestType::AddLink, kLongestLink + L"x", {}}, client);
        EXPECT_EQ(refused.kind, Reply::Kind::Handed);
        EXPECT_FALSE(refused.value);
        EXPECT_EQ(client.handed, std::vector<std::wstring>{L"http://h/page.html"});
        EXPECT_EQ(client.enabledReads, 0);
    }
}

// The bound is the client port's, for a capture and for the menu's link
// alike: "lumbrel://url:http://h/a.zip" has 28 units.
TEST(RequestHandling, TakesTheBoundFromTheClientPort) {
    for (const std::size_t bound : {std::size_t{27}, std::size_t{28}}) {
        SCOPED_TRACE(bound);
        const bool fits = bound == 28;
        FakeClient client;
        client.enabled = true;
        client.list = L"|zip|";
        client.bound = bound;
        const Reply captured = bridge::answerRequest(capture(L"http://h/a.zip", L"a.zip"), client);
        EXPECT_EQ(captured.kind, Reply::Kind::Captured);
        EXPECT_EQ(captured.value, fits);
        const Reply handed = bridge::answerRequest({RequestType::AddLink, L"http://h/a.zip", {}}, client);
        EXPECT_EQ(handed.kind, Reply::Kind::Handed);
        EXPECT_EQ(handed.value, fits);
        EXPECT_EQ(handed.text, fits ? "" : bridge::kRefusedTooLongReason);
        EXPECT_EQ(client.handed.size(), fits ? 2u : 0u);
    }
}

TEST(RequestHandling, CapturesOnlyWebAddresses) {
    for (const wchar_t* link :
         {L"javascript:alert(1)//a.zip", L"JavaScript:alert(1)//a.zip", L"data:,x//a.zip", L"blob:http://h/a.zip",
          L"file:///C:/a.zip", L"view-source:http://h/a.zip", L"chrome-extension://id/a.zip", L"//h/a.zip"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(link)));
        FakeClient client;
        client.enabled = true;
        client.list = L"|zip|";
        const Reply reply = bridge::answerRequest(capture(link, L"a.zip"), client);
        EXPECT_EQ(reply.kind, Reply::Kind::Captured);
        EXPECT_FALSE(reply.value);
        EXPECT_TRUE(client.handed.empty());
    }
}

TEST(RequestHandling, AddLinkRefusesWithAReasonTheExtensionCanTell) {
    const struct {
        std::wstring link;
        const char* reason;  // empty: handed
    } cases[] = {
        {L"", "scheme"},
        {L"relative/a.zip", "scheme"},
        {L"javascript:alert(1)//a.zip", "scheme"},
        {L" \x01JAVA\tSCRIPT:alert(1)", "scheme"},
        {L"data:text/html,x", "scheme"},
        {L"moz-extension://id/page.html", "scheme"},
        {L"file:///C:/a.zip", "scheme"},
        {kLongestLink + L"x", "too long"},
        {L"javascript:" + std::wstring(kLongestLinkLength, L'x'), "scheme"},
        {kLongestLink, ""},
        {L"magnet:?xt=urn:btih:0123", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.link.substr(0, 40)));
        FakeClient client;
        const Reply reply = bridge::answerRequest({RequestType::AddLink, c.link, {}}, client);
        EXPECT_EQ(reply.kind, Reply::Kind::Handed);
        EXPECT_EQ(reply.text, c.reason);
        EXPECT_EQ(reply.value, *c.reason == '\0');
        EXPECT_EQ(client.handed, *c.reason == '\0' ? std::vector<std::wstring>{c.link} : std::vector<std::wstring>{});
    }
}

TEST(RequestHandling, AHandOffNeedsItsMarginBeforeTheDeadline) {
    constexpr std::int64_t now = 1766161234567;
    constexpr std::int64_t margin = bridge::kHandOffMarginMs;
    const struct {
        const char* name;
        std::optional<std::int64_t> deadline;
        std::int64_t now;
        bool handOff;
    } cases[] = {
        {"no deadline, from an older extension", std::nullopt, now, true},
        {"the extension's whole wait ahead", now + 2000, now, true},
        {"exactly the margin left", now + margin, now, true},
        {"a millisecond less", now + margin - 1, now, false},
        {"at the deadline", now, now, false},
        {"past it", now - 1, now, false},
        {"long past", 0, now, false},
        {"the farthest deadline before the earliest time", INT64_MAX, INT64_MIN, true},
        {"the earliest deadline after the latest time", INT64_MIN, INT64_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge::leavesTimeToHandOff(c.deadline, c.now), c.handOff);
    }
}

// A client with its own clock, which its settings' reads may move on.
class ClockedClient : public FakeClient {
public:
    std::int64_t now = 1766161234567;
    std::int64_t listReadTakes = 0;
    std::wstring captureList() override {
        now += listReadTakes;
        return FakeClient::captureList();
    }
    std::int64_t unixTimeMs() override { return now; }
};

// The extension gives the download back to the browser at its deadline:
// a link handed off later would be in both places.
TEST(RequestHandling, ACaptureTooCloseToItsDeadlineIsNotHandedOff) {
    const struct {
        const char* name;
        std::string message;
        std::int64_t listReadTakes;
        bool captured;
    } cases[] = {
        {"time left", R"({"type":"capture","url":"http://h/a.zip","deadline":1766161236567})", 0, true},
        {"no deadline", R"({"type":"capture","url":"http://h/a.zip"})", 5000, true},
        {"too close", R"({"type":"capture","url":"http://h/a.zip","deadline":1766161234667})", 0, false},
        {"past", R"({"type":"capture","url":"http://h/a.zip","deadline":1766161234000})", 0, false},
        // The clock is read after the settings, just before the hand-off.
        {"used up while the settings were read",
         R"({"type":"capture","url":"http://h/a.zip","deadline":1766161236567})", 1500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockedClient client;
        client.enabled = true;
        client.list = L"|zip|";
        client.listReadTakes = c.listReadTakes;
        const auto decoded = bridge::decodeRequest(c.message);
        ASSERT_TRUE(decoded.request.has_value()) << decoded.error;
        const Reply reply = bridge::answerRequest(*decoded.request, client);
        EXPECT_EQ(reply.kind, Reply::Kind::Captured);
        EXPECT_EQ(reply.value, c.captured);
        EXPECT_EQ(client.handed.size(), c.captured ? 1u : 0u);
    }
}

TEST(RequestHandling, AMenuLinkIsHandedOffWhateverItsDeadline) {
    ClockedClient client;
    const auto decoded = bridge::decodeRequest(R"({"type":"addLink","url":"http://h/a.zip","deadline":0})");
    ASSERT_TRUE(decoded.request.has_value());
    EXPECT_TRUE(bridge::answerRequest(*decoded.request, client).value);
    EXPECT_EQ(client.handed, std::vector<std::wstring>{L"http://h/a.zip"});
}

// The program's clock is the one the browser's Date.now() reads.
TEST(RequestHandling, TheHostsClockIsUnixTimeInMilliseconds) {
    FakeClient client;
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    const std::int64_t now = client.unixTimeMs();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    EXPECT_GE(now, before);
    EXPECT_LT(now, after + 1000);
}

std::string frames(std::initializer_list<std::string> bodies) {
    std::string all;
    for (const auto& body : bodies) all += bridge::frameMessage(body);
    return all;
}

std::vector<json> runSession(const std::string& input, FakeClient& client, bool callerKnown = true) {
    bridge_tests::PieceSource source(input);
    bridge_tests::StringSink sink;
    bridge::runSession(source, sink, client, callerKnown);
    return replies(sink.bytes);
}

TEST(RequestSession, AnswersEveryMessageInOrderAndReadsTheSettingsAtEach) {
    FakeClient client;
    client.enabled = true;
    client.list = L"|zip|";
    // The fake's settings cannot change mid-session, so each request's own
    // reads are counted instead.
    const auto out = runSession(frames({R"({"type":"capture","url":"http://h/a.zip"})", "[]",
                                        R"({"type":"capture","url":"http://h/b.zip"})", "",
                                        R"({"type":"addLink","url":"http://h/c"})", R"({"type":"hello"})"}),
                                client);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], json({{"captured", true}}));
    EXPECT_EQ(out[1], json({{"error", "not an object"}}));
    EXPECT_EQ(out[2], json({{"captured", true}}));
    EXPECT_EQ(out[3], json({{"error", "invalid JSON"}}));
    EXPECT_EQ(out[4], json({{"handed", true}}));
    EXPECT_EQ(out[5], json({{"version", VONTARA_PRODUCT_VERSION_TEXT}, {"enabled", true}}));
    EXPECT_EQ(client.enabledReads, 3);
    EXPECT_EQ(client.listReads, 2);
    EXPECT_EQ(client.handed, (std::vector<std::wstring>{L"http://h/a.zip", L"http://h/b.zip", L"http://h/c"}));
}

// The replies as the extension reads them: a refusal with its reason, the old
// reply where the shell did not take the link, and a message with a raw NUL
// answered as invalid whatever the text before the NUL says.
TEST(RequestSession, AnswersRefusedLinksWithTheirReasonAndARawNulAsInvalid) {
    using namespace std::string_literals;
    FakeClient client;
    client.enabled = true;
    client.list = L"|zip|";
    const auto out = runSession(frames({R"j({"type":"addLink","url":"javascript:alert(1)"})j",
                                        R"j({"type":"capture","url":"javascript:alert(1)//a.zip"})j",
                                        "{\"type\":\"addLink\",\"url\":\"http://h/nul\"}\0"s,
                                        "{\"type\":\"capture\",\"url\":\"http://h/nul.zip\"}\0{}"s,
                                        R"({"type":"addLink","url":"http://h/kept"})"}),
                                client);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], json({{"handed", false}, {"reason", "scheme"}}));
    EXPECT_EQ(out[1], json({{"captured", false}}));
    EXPECT_EQ(out[2], json({{"error", "invalid JSON"}}));
    EXPECT_EQ(out[3], json({{"error", "invalid JSON"}}));
    EXPECT_EQ(out[4], json({{"handed", true}}));
    EXPECT_EQ(client.handed, std::vector<std::wstring>{L"http://h/kept"});
}

TEST(RequestSession, AnswersAFramingFaultAndEnds) {
    const std::string after = bridge::frameMessage(R"({"type":"addLink","url":"http://h/after"})");
    std::string tooLong(4, '\0');
    const std::uint32_t length = bridge::kMaxMessageBytes + 1;
    std::memcpy(tooLong.data(), &length, 4);
    const struct {
        const char* name;
        std::string input;
        const char* error;
    } cases[] = {
        {"too long", tooLong + std::string(length, ' ') + after, "message too long"},
        {"length cut short", std::string("\x05\x00", 2), "length cut short"},
        {"message cut short", bridge::frameMessage(R"({"type":"hello"})").substr(0, 10), "message cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClient client;
        const auto out = runSession(frames({R"({"type":"addLink","url":"http://h/before"})"}) + c.input, client);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], json({{"handed", true}}));
        EXPECT_EQ(out[1], json({{"error", c.error}}));
        EXPECT_EQ(client.handed, std::vector<std::wstring>{L"http://h/before"});
    }
}

TEST(RequestSession, AnUnknownCallerGetsAnErrorForEachMessageAndNothingHappens) {
    FakeClient client;
    client.enabled = true;
    client.list = L"|zip|";
    const auto out = runSession(frames({R"({"type":"addLink","url":"http://h/a.zip"})",
                                        R"({"type":"capture","url":"http://h/a.zip"})", R"({"type":"hello"})"}),
                                client, false);
    ASSERT_EQ(out.size(), 3u);
    for (const auto& reply : out) EXPECT_EQ(reply, json({{"error", "unknown caller"}}));
    EXPECT_TRUE(client.handed.empty());
    EXPECT_EQ(client.enabledReads, 0);
}

// The client's settings in a registry sandbox and the shell's hand-off, with
// no handler of the scheme in the sandbox's classes.
class SandboxedClient : public ::testing::Test {
protected:
    testing_support::RegistrySandbox sandbox;
    bridge::SystemClientPort client;

    static void set(DWORD enabled, const std::wstring& list) {
        testing_support::writeDword(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue, enabled);
        testing_support::writeString(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookExtensionsValue, list);
    }
};

// A client uninstalled but for its settings: the shell finds no handler, and
// the browser must keep its download.
TEST_F(SandboxedClient, NothingIsCapturedOrHandedWhenTheShellFindsNoHandler) {
    set(1, L"|zip|");
    const Reply captured = bridge::answerRequest(capture(L"http://h/pack.zip", L"pack.zip"), client);
    EXPECT_EQ(captured.kind, Reply::Kind::Captured);
    EXPECT_FALSE(captured.value);
    const Reply handed = bridge::answerRequest({RequestType::AddLink, L"http://h/page.html", {}}, client);
    EXPECT_EQ(handed.kind, Reply::Kind::Handed);
    EXPECT_FALSE(handed.value);
}

// The same with the recorder registered in the sandbox's classes.
class SystemClient : public SandboxedClient {
protected:
    testing_support::UrlRecorder recorder{HKEY_CLASSES_ROOT, L""};
};

TEST_F(SystemClient, ReadsTheClientsSettingsAtEachRequestAndHandsOffOneArgument) {
    set(1, L"|zip|");
    EXPECT_EQ(bridge::answerRequest(capture(L"http://h/a b\"c%.zip"), client).value, true);
    set(1, L"|rar|");
    EXPECT_EQ(bridge::answerRequest(capture(L"http://h/second.zip"), client).value, false);
    EXPECT_EQ(bridge::answerRequest(capture(L"http://h/get?x=1", L"third.RAR"), client).value, true);
    set(0, L"|rar|");
    EXPECT_EQ(bridge::answerRequest(capture(L"http://h/off.rar"), client).value, false);
    const Reply hello = bridge::answerRequest({RequestType::Hello, {}, {}}, client);
    EXPECT_FALSE(hello.value);
    EXPECT_EQ(bridge::answerRequest({RequestType::AddLink, L"http://h/%PATH%\\", {}}, client).value, true);

    recorder.settle(3);
    const auto arguments = recorder.receivedArguments();
    ASSERT_EQ(arguments.size(), 3u);
    // The order of two shell starts is not fixed; each is one argument.
    std::vector<std::wstring> received;
    for (const auto& args : arguments) {
        ASSERT_EQ(args.size(), 1u);
        received.push_back(args[0]);
    }
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::wstring>{L"lumbrel://url:http://h/%25PATH%25%5C",
                                                   L"lumbrel://url:http://h/a%20b%22c%25.zip",
                                                   L"lumbrel://url:http://h/get?x=1"}));
}

}  // namespace
