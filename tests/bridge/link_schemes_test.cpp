// The scheme of a link as the browsers read it, and which links capture
// considers and addLink hands over by it, hostile spellings included.
#include <gtest/gtest.h>

#include <string>

#include "bridge/LinkSchemes.h"

namespace {

using namespace std::string_literals;

TEST(LinkSchemes, ReadsTheSchemeAsABrowserDoes) {
    const struct {
        std::wstring link;
        std::wstring scheme;
    } cases[] = {
        {L"http://h/a.zip", L"http"},
        {L"HTTPS://h/a.zip", L"https"},
        {L"JavaScript:alert(1)", L"javascript"},
        {L"view-source:http://h/", L"view-source"},
        {L"chrome-extension://id/page.html", L"chrome-extension"},
        {L"web+thing:x", L"web+thing"},
        {L"a1.b-c+d:x", L"a1.b-c+d"},
        {L"magnet:?xt=urn:x", L"magnet"},
        {L"mailto:", L"mailto"},
        // Spaces and C0 controls at the ends, tabs and line breaks anywhere.
        {L"  \t javascript:alert(1)", L"javascript"},
        {L"\x01\x1F javascript:x \x1F", L"javascript"},
        {L"java\tscr\nipt\r:alert(1)", L"javascript"},
        {L"\x0B\x0C"
         L"data:text/html,x",
         L"data"},
        {L"\0file:///C:/x"s, L"file"},
        // No scheme: no colon, a relative reference, a character no scheme has.
        {L"", L""},
        {L"   ", L""},
        {L"www.example.com/a.zip", L""},
        {L"/files/a.zip", L""},
        {L"//h/a.zip", L""},
        {L"?q=javascript:x", L""},
        {L":x", L""},
        {L"1http://h/", L""},
        {L"%6Aavascript:alert(1)", L""},
        {L"java script:alert(1)", L""},
        {L"jav\x00E0script:x", L""},
        {L"\xFEFFjavascript:x", L""},  // a byte-order mark is not stripped
        {L"java\0script:x"s, L""},
        {L"javascript", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.link));
        EXPECT_EQ(bridge::schemeOf(c.link), c.scheme);
    }
}

TEST(LinkSchemes, CaptureConsidersOnlyHttpHttpsAndFtp) {
    const struct {
        const wchar_t* link;
        bool web;
        // clang-format off
    } cases[] = {
        {L"http://h/a.zip", true},         {L"HTTPS://h/a.zip", true},       {L"ftp://h/a.zip", true},
        {L" http://h/a.zip", true},        {L"ht\ttp://h/a.zip", true},      {L"javascript:alert(1)//a.zip", false},
        {L"data:,x//a.zip", false},        {L"blob:http://h/a.zip", false},  {L"file:///C:/a.zip", false},
        {L"ftps://h/a.zip", false},        {L"httpx://h/a.zip", false},      {L"view-source:http://h/a.zip", false},
        {L"//h/a.zip", false},             {L"", false},                     {L"http", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.link)));
        EXPECT_EQ(bridge::isWebLink(c.link), c.web);
    }
}

TEST(LinkSchemes, AddLinkRefusesLinksThatRunHoldOrStayInTheBrowser) {
    const wchar_t* refused[] = {
        L"",
        L"  ",
        L"relative/a.zip",
        L"//h/a.zip",
        L"C:\\Users\\me\\a.zip",
        L"c:/Users/me/a.zip",
        L"javascript:alert(1)",
        L"JAVASCRIPT:alert(1)",
        L" \x01javascript:alert(1)",
        L"java\nscript:alert(1)",
        L"vbscript:msgbox(1)",
        L"data:text/html,<script>x</script>",
        L"blob:http://h/0f3c",
        L"filesystem:http://h/temporary/a.zip",
        L"file:///C:/Windows/win.ini",
        L"FILE://server/share/a.zip",
        L"about:blank",
        L"resource://gre/modules/x.mjs",
        L"jar:file:///x.jar!/a",
        L"view-source:http://h/",
        L"intent://scan/#Intent;scheme=zxing;end",
        L"chrome://settings",
        L"chrome-extension://abcdefghijklmnop/page.html",
        L"chrome-untrusted://terminal/",
        L"chrome-search://local-ntp/",
        L"devtools://devtools/bundled/inspector.html",
        L"edge://settings",
        L"brave://settings",
        L"opera://settings",
        L"vivaldi://settings",
        L"isolated-app://x/",
        L"ms-browser-extension://x/",
        L"moz-extension://0b5e/harness.html",
        L"moz-icon://stock/x",
    };
    for (const wchar_t* link : refused) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(link)));
        EXPECT_FALSE(bridge::isLinkToHandOver(link));
    }
    // Every other scheme stays: the client's own link types may be among them.
    // clang-format off
    const wchar_t* kept[] = {
        L"http://h/a.zip", L"HTTPS://h/page.html", L"ftp://h/a.zip", L"magnet:?xt=urn:btih:0123",
        L"ed2k://|file|a.zip|1|0123|/", L"lumbrel://url:http://h/", L"ws://h/", L"web+vontara:x",
        L"javascripts:x", L"files://h/", L"datas:x", L"chrome.example:x", L"mozilla:x",
    };
    // clang-format on
    for (const wchar_t* link : kept) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(link)));
        EXPECT_TRUE(bridge::isLinkToHandOver(link));
    }
}

}  // namespace
