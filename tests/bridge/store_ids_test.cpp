// The store IDs given when the build is configured are accepted by the caller
// check and named in the Chromium host manifest, beside the development ID;
// any other extension is refused. Built from the host's own sources with the
// list that tests/bridge/CMakeLists.txt generates from these two IDs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "bridge/CallerCheck.h"
#include "bridge/ExtensionIdentity.h"
#include "bridge/HostManifests.h"

namespace {

using nlohmann::json;

const std::wstring kDevelopment = bridge::kChromiumOrigin;
const std::wstring kFirstStore = L"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/";
const std::wstring kSecondStore = L"chrome-extension://ppppoooonnnnmmmmllllkkkkjjjjiiii/";

TEST(StoreIds, TheConfiguredStoresAreAcceptedAndNoOthers) {
    const struct {
        const char* name;
        std::vector<std::wstring> arguments;
        bool known;
    } cases[] = {
        {"the development ID", {kDevelopment}, true},
        {"the first store's ID", {kFirstStore}, true},
        {"the second store's ID, with the parent window on Windows", {kSecondStore, L"--parent-window=0"}, true},
        {"another ID", {L"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}, false},
        {"a store's ID in capitals", {L"chrome-extension://AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHH/"}, false},
        {"a store's ID without the scheme", {L"aaaabbbbccccddddeeeeffffgggghhhh"}, false},
        {"a store's origin without its slash", {kFirstStore.substr(0, kFirstStore.size() - 1)}, false},
        {"a store's origin with a path", {kFirstStore + L"x"}, false},
        {"a store's origin second", {L"C:\\host.json", kFirstStore}, false},
        {"Firefox's add-on id", {L"C:\\host.json", bridge::kFirefoxExtensionId}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge::isKnownCaller(c.arguments), c.known);
    }
}

TEST(StoreIds, TheManifestsNameTheAcceptedExtensions) {
    const json chromium = json::parse(bridge::chromiumHostManifest("C:\\KemraBridge.exe"));
    EXPECT_EQ(chromium["allowed_origins"], (json{"chrome-extension://bdcpkojmpcaegihobkadpacohjlckpod/",
                                                 "chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/",
                                                 "chrome-extension://ppppoooonnnnmmmmllllkkkkjjjjiiii/"}));
    const json firefox = json::parse(bridge::firefoxHostManifest("C:\\KemraBridge.exe"));
    EXPECT_EQ(firefox["allowed_extensions"], (json{"web-hook@vontara"}));
}

}  // namespace
