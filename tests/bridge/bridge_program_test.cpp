// KemraBridge.exe as the browsers run it: standard input and output on pipes,
// the caller on the command line; the client's real settings and the real
// lumbrel handler of the prefix. Everything written is removed again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "tests/bridge/BridgeProcess.h"
#include "bridge/ExtensionIdentity.h"
#include "bridge/LinkSchemes.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "tests/bridge/ReplyFrames.h"
#include "tests/support/UrlRecorder.h"
#include "common/ScopedWin.h"
#include "common/VontaraClient.h"

namespace {

using bridge_tests::BridgeProcess;
using bridge_tests::frame;
using bridge_tests::replies;
using nlohmann::json;
using namespace testing_support;

const std::wstring kChromium = bridge::kChromiumOrigin;
const std::wstring kFirefox = bridge::kFirefoxExtensionId;

std::wstring bridgeCommand(const std::vector<std::wstring>& arguments,
                           const std::wstring& program = binPath(L"KemraBridge.exe")) {
    std::wstring line = quoted(program);
    for (const auto& argument : arguments) line += L" " + quoted(argument);
    return line;
}

// Runs the program on the whole input, closed afterwards; its replies.
std::vector<json> converse(const std::vector<std::wstring>& arguments, const std::string& input,
                           DWORD* exitCode = nullptr, const std::wstring& program = binPath(L"KemraBridge.exe")) {
    BridgeProcess bridge(bridgeCommand(arguments, program));
    EXPECT_TRUE(bridge.started());
    EXPECT_TRUE(bridge.send(input));
    bridge.closeInput();
    std::string output;
    EXPECT_TRUE(bridge.finish(&output));
    if (exitCode != nullptr) *exitCode = bridge.exitCode();
    return replies(output);
}

const json kHello = {{"version", "2.5.5.0"}, {"enabled", false}};

class BridgeProgram : public ::testing::Test {
protected:
    ~BridgeProgram() override { deleteTree(HKEY_CURRENT_USER, vontara::kDownloadsKey); }
    static void set(DWORD enabled, const std::wstring& list) {
        writeDword(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue, enabled);
        writeString(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookExtensionsValue, list);
    }
};

TEST_F(BridgeProgram, AnswersTheCallersItKnowsAndRefusesOthers) {
    set(0, L"|zip|");
    const struct {
        const char* name;
        std::vector<std::wstring> arguments;
        bool known;
    } cases[] = {
        {"Chromium's origin", {kChromium}, true},
        {"Chromium's origin and the parent window on Windows", {kChromium, L"--parent-window=0"}, true},
        {"Firefox's manifest path and add-on id", {L"C:\\Program Files\\Vontara\\host.json", kFirefox}, true},
        {"no caller", {}, false},
        {"another extension", {L"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, false},
        {"the origin without its slash", {kChromium.substr(0, kChromium.size() - 1)}, false},
        {"another add-on", {L"C:\\host.json", L"other@vontara"}, false},
        {"the add-on id first", {kFirefox}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD exitCode = 1;
        const auto out = converse(c.arguments, frame(R"({"type":"hello"})") + frame(R"({"type":"hello"})"), &exitCode);
        const json expected = c.known ? kHello : json{{"error", "unknown caller"}};
        EXPECT_EQ(out, (std::vector<json>{expected, expected}));
        EXPECT_EQ(exitCode, 0u);
    }
}

TEST_F(BridgeProgram, ReadsMessagesThatArriveByteByByte) {
    BridgeProcess bridge(bridgeCommand({kChromium}));
    ASSERT_TRUE(bridge.started());
    for (char byte : frame(R"({"type":"hello"})")) {
        ASSERT_TRUE(bridge.send(std::string(1, byte)));
        Sleep(2);
    }
    bridge.closeInput();
    std::string output;
    ASSERT_TRUE(bridge.finish(&output));
    EXPECT_EQ(replies(output), std::vector<json>{kHello});
}

TEST_F(BridgeProgram, AnswersAMessageBeyondTheCapAndEndsWhileItsInputIsOpen) {
    BridgeProcess bridge(bridgeCommand({kChromium}));
    ASSERT_TRUE(bridge.started());
    std::string tooLong(4, '\0');
    const std::uint32_t length = 64 * 1024 + 1;
    std::memcpy(tooLong.data(), &length, 4);
    ASSERT_TRUE(bridge.send(frame(R"({"type":"hello"})") + tooLong));
    std::string output;
    ASSERT_TRUE(bridge.finish(&output, 15000)) << "the host waited for more input";
    EXPECT_EQ(replies(output), (std::vector<json>{kHello, {{"error", "message too long"}}}));
    EXPECT_EQ(bridge.exitCode(), 0u);
}

TEST_F(BridgeProgram, CapturesAndHandsOffWithTheClientsRealSettings) {
    UrlRecorder recorder;  // HKLM\Software\Classes\lumbrel
    set(1, L"|zip|");
    const auto out =
        converse({kChromium},
                 frame(R"({"type":"capture","url":"http://h/a b.zip","filename":"a b.zip"})") +
                     frame(R"({"type":"capture","url":"http://h/notes.txt","filename":"notes.txt"})") +
                     frame(R"({"type":"capture","url":"http://h/get?id=1","filename":"C:\\dl\\named.ZIP"})") +
                     frame(R"({"type":"addLink","url":"http://h/\"quoted\" %OS%\\"})"));
    EXPECT_EQ(out, (std::vector<json>{
                       {{"captured", true}}, {{"captured", false}}, {{"captured", true}}, {{"handed", true}}}));
    recorder.settle(3);
    auto arguments = recorder.receivedArguments();
    std::sort(arguments.begin(), arguments.end());
    EXPECT_EQ(arguments, (std::vector<std::vector<std::wstring>>{
                             {L"lumbrel://url:http://h/%22quoted%22%20%25OS%25%5C"},
                             {L"lumbrel://url:http://h/a%20b.zip"},
                             {L"lumbrel://url:http://h/get?id=1"},
                         }));

    set(0, L"|zip|");
    EXPECT_EQ(converse({kChromium}, frame(R"({"type":"capture","url":"http://h/off.zip"})")),
              (std::vector<json>{{{"captured", false}}}));
    EXPECT_EQ(recorder.settle(3).size(), 3u);
}

TEST_F(BridgeProgram, KeepsTheDownloadWhenTheClientsHandlerIsGone) {
    // The client uninstalled, its settings left behind: the shell finds no
    // lumbrel handler, and the extension must then let the browser download.
    ASSERT_FALSE(keyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\lumbrel")) << "a handler is registered";
    set(1, L"|zip|");
    EXPECT_EQ(converse({kChromium}, frame(R"({"type":"capture","url":"http://h/pack.zip","filename":"pack.zip"})") +
                                        frame(R"({"type":"addLink","url":"http://h/page.html"})")),
              (std::vector<json>{{{"captured", false}}, {{"handed", false}}}));
}

std::string utf8(const std::wstring& text) { return std::string(text.begin(), text.end()); }  // ASCII here

TEST_F(BridgeProgram, StartsOnlyTheClientsHandlerWhateverTheLinkNames) {
    // Links whose hand-off text climbs, as a path, to a program or a file on
    // either drive, with the host started from its build folder (Z:) and from
    // a copy on the system drive (C:), as from the client's folder. Under Wine
    // its shell would start the program or give the handler the file's path:
    // the host refuses them, so the browser keeps the download. Windows'
    // shell would hand them over whole: only Windows can show that.
    UrlRecorder recorder;  // HKLM\Software\Classes\lumbrel
    set(1, L"|zip|");
    MarkerProgram onSystemDrive;
    MarkerProgram besideTheTests(testPath(L""));
    ScratchFolder clientFolder(L"client");
    const std::wstring hostCopy = clientFolder / L"KemraBridge.exe";
    ASSERT_TRUE(CopyFileW(binPath(L"KemraBridge.exe").c_str(), hostCopy.c_str(), TRUE));
    ASSERT_NE(towupper(hostCopy[0]), towupper(binPath(L"KemraBridge.exe")[0]));

    std::vector<std::wstring> hostile = linksToward(onSystemDrive);
    for (const std::wstring& link : linksToward(besideTheTests)) hostile.push_back(link);
    std::vector<std::wstring> harmless;  // the same climbs toward nothing, as far as the host takes links
    for (const std::wstring& link : linksTowardNothing()) {
        if (link.compare(0, 7, L"http://") == 0) harmless.push_back(link);
    }
    std::vector<std::vector<std::wstring>> expected;
    for (const std::wstring& program : {binPath(L"KemraBridge.exe"), hostCopy}) {
        SCOPED_TRACE(testing::Message() << utf8(program));
        std::string input;
        std::vector<json> answers;
        for (const std::wstring& link : hostile) {
            input += frame(json{{"type", "capture"}, {"url", utf8(link)}, {"filename", "x.zip"}}.dump()) +
                     frame(json{{"type", "addLink"}, {"url", utf8(link)}}.dump());
            answers.push_back({{"captured", false}});
            // An opaque link with a drive letter for its scheme is refused before the shell.
            answers.push_back(bridge::isLinkToHandOver(link) ? json{{"handed", false}}
                                                             : json{{"handed", false}, {"reason", "scheme"}});
        }
        for (const std::wstring& link : harmless) {
            input += frame(json{{"type", "capture"}, {"url", utf8(link)}, {"filename", "x.zip"}}.dump()) +
                     frame(json{{"type", "addLink"}, {"url", utf8(link)}}.dump());
            answers.push_back({{"captured", true}});
            answers.push_back({{"handed", true}});
            expected.push_back({L"lumbrel://url:" + link});
            expected.push_back({L"lumbrel://url:" + link});
        }
        EXPECT_EQ(converse({kChromium}, input, nullptr, program), answers);
    }
    recorder.settle(expected.size());
    auto arguments = recorder.receivedArguments();
    std::sort(arguments.begin(), arguments.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(arguments, expected);  // each text whole, as one argument
    EXPECT_FALSE(onSystemDrive.ran());
    EXPECT_FALSE(besideTheTests.ran());
}

// The program's version block names the version that "hello" answers with,
// in its fixed part and in its two texts.
TEST(BridgeVersionBlock, NamesTheVersionThatHelloAnswers) {
    const vontara::ScopedLibrary file(
        LoadLibraryExW(binPath(L"KemraBridge.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(file.valid());
    const HRSRC info = FindResourceW(file.get(), MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(info, nullptr);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(file.get(), info)));
    ASSERT_NE(bytes, nullptr);
    const DWORD size = SizeofResource(file.get(), info);

    // VS_FIXEDFILEINFO begins with its signature, DWORD-aligned in the block.
    const VS_FIXEDFILEINFO* fixed = nullptr;
    for (DWORD at = 0; fixed == nullptr && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        DWORD signature = 0;
        std::memcpy(&signature, bytes + at, sizeof(signature));
        if (signature == VS_FFI_SIGNATURE) fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(bytes + at);
    }
    ASSERT_NE(fixed, nullptr);
    const auto dotted = [](DWORD high, DWORD low) {
        char text[48];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(high)),
                      static_cast<unsigned>(LOWORD(high)), static_cast<unsigned>(HIWORD(low)),
                      static_cast<unsigned>(LOWORD(low)));
        return std::string(text);
    };
    const std::string hello = kHello["version"].get<std::string>();
    EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), hello);
    EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), hello);

    // FileVersion and ProductVersion, UTF-16 texts at even offsets.
    const std::wstring wide(hello.begin(), hello.end());
    int texts = 0;
    for (DWORD at = 0; at + wide.size() * sizeof(wchar_t) <= size; at += 2) {
        if (std::memcmp(bytes + at, wide.data(), wide.size() * sizeof(wchar_t)) == 0) ++texts;
    }
    EXPECT_EQ(texts, 2);
}

}  // namespace
