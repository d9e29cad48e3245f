// Outside text (a folder, a file or manifest name) set into a sentence of
// the dialog's, kept from reordering the sentence around it when drawn.
// Pure: no Windows calls, so that host-built tools can use it too.
#pragma once

#include <string>
#include <string_view>

// FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE: between them, text takes
// its direction from its own first strong letter and leaves the order of
// everything outside alone.
inline constexpr wchar_t kFirstStrongIsolate = L'\u2068';
inline constexpr wchar_t kPopDirectionalIsolate = L'\u2069';

// The text to set into a left-to-right sentence. Text that cannot change the
// order of its neighbours (no right-to-left letters or digits, no
// directional marks) comes back as it is. Other text comes back between the
// two marks, its own isolates closed before the end and a closing mark with
// no opening one left out, so that the last mark always ends the isolate
// begun by the first.
std::wstring isolatedText(std::wstring_view text);
