// Outside text set into a sentence: which text is set apart, and that the
// isolate it gets always ends where the text does.
#include <gtest/gtest.h>

#include <string>

#include "installer/IsolatedText.h"

namespace {

constexpr wchar_t kFsi = L'\u2068';
constexpr wchar_t kPdi = L'\u2069';

// Where the isolate begun at text[start] ends, by the pairing rule of the
// bidirectional algorithm: the first closing mark not taken by an isolate
// begun inside it. npos when it runs to the end of the text.
size_t isolateEnd(const std::wstring& text, size_t start) {
    size_t depth = 0;
    for (size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] >= L'\u2066' && text[i] <= L'\u2068') ++depth;
        if (text[i] == kPdi) {
            if (depth == 0) return i;
            --depth;
        }
    }
    return std::wstring::npos;
}

TEST(IsolatedText, TextThatCannotReorderItsNeighboursStaysAsItIs) {
    for (const std::wstring text : {L"", L"Blue Steel 1.2", L"C:\\Program Files (x86)\\Vontara\\Skins", L"caf\u00E9",
                                    L"\u65E5\u672C", L"A && B", L"\u0410\u043D\u043D\u0430"}) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(isolatedText(text), text);
    }
}

TEST(IsolatedText, TextThatCanReorderIsSetApart) {
    const struct {
        const char* what;
        std::wstring text;
        std::wstring isolated;
    } cases[] = {
        {"a right-to-left override", L"abc\u202Edef", L"\u2068abc\u202Edef\u2069"},
        {"an embedding never closed", L"\u202Bx", L"\u2068\u202Bx\u2069"},
        {"Hebrew", L"\u05E9\u05DC\u05D5\u05DD", L"\u2068\u05E9\u05DC\u05D5\u05DD\u2069"},
        {"Arabic-Indic digits", L"v\u0661\u0662", L"\u2068v\u0661\u0662\u2069"},
        {"Arabic presentation forms", L"\uFEFB", L"\u2068\uFEFB\u2069"},
        {"a right-to-left mark", L"a\u200F", L"\u2068a\u200F\u2069"},
        {"a letter beyond the first plane (Phoenician)", L"\xD802\xDD00", L"\u2068\xD802\xDD00\u2069"},
        {"its own isolate, closed", L"\u2066x\u2069\u05D0", L"\u2068\u2066x\u2069\u05D0\u2069"},
        // A closing mark of its own would end ours early: it goes.
        {"a closing mark without opening", L"a\u2069\u202Eb", L"\u2068a\u202Eb\u2069"},
        // An isolate of its own left open would take ours: it is closed first.
        {"its own isolates left open", L"a\u2067b\u2068c", L"\u2068a\u2067b\u2068c\u2069\u2069\u2069"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring isolated = isolatedText(c.text);
        EXPECT_EQ(isolated, c.isolated);
        ASSERT_FALSE(isolated.empty());
        EXPECT_EQ(isolated.front(), kFsi);
        EXPECT_EQ(isolateEnd(isolated, 0), isolated.size() - 1) << "the last mark ends the isolate";
    }
}

// Set into a sentence, the sentence after it is outside the isolate whatever
// marks the text brings.
TEST(IsolatedText, TheSentenceAfterItStaysOutside) {
    for (const std::wstring text :
         {L"\u2069\u2069\u202E", L"\u2068\u2068\u2068", L"\u2066\u2069\u2069\u2067", L"\u202E\u2069\u202D"}) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const std::wstring sentence = L"By " + isolatedText(text) + L"; Updated by Bo";
        ASSERT_EQ(sentence[3], kFsi);
        EXPECT_EQ(isolateEnd(sentence, 3), sentence.size() - std::wstring(L"; Updated by Bo").size() - 1);
    }
}

}  // namespace
