// The form in which a link leaves the hook or the host. The client's URL
// handler receives the text through a command line ("%1" between quotes) that
// the shell builds, and a handler may read that line in its ANSI code page, so
// everything that could split, end or change that argument, and everything
// beyond ASCII, is percent-encoded. Plain text processing, no platform calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The platform's URL limit in UTF-16 units, applied to the whole text the
// shell is given: the client's prefix and the escaped link.
constexpr size_t kMaxHandOffLength = 2083;

// The same bound where Wine's shell takes the text. Measured with Wine 8:
// through ShellExecuteW, 32-bit processes (alone and under WoW64) receive
// texts of up to 983 units and crash inside the call from 984; 64-bit
// processes receive up to 985, lose the argument from 986 and crash from 997.
// Through the class-based open that the hand-off uses, no process crashed up
// to 1010 units. Wine builds the handler's command line in 1024 units, which
// loses the text once command and text exceed 1023: a handler whose command
// holds more than about 60 units besides "%1" loses the longest texts. The
// bound keeps a margin.
constexpr size_t kMaxWineHandOffLength = 960;

// The link with '"', blanks, U+0000 to U+001F, U+007F, the run of backslashes
// that ends it and every '%' not followed by two hex digits replaced by their
// %XX escapes, and every unit above U+007F by the %XX escapes of its
// character's UTF-8 bytes (capital hex digits; a lone surrogate as U+FFFD).
// The result is ASCII; valid escapes stay as they are, so escaping an escaped
// link changes nothing.
std::wstring escapeLink(const std::wstring& link);

// The text the shell is given for the link, the client's "lumbrel://url:"
// followed by escapeLink(link), when it has at most limit units; nothing
// otherwise. The link is read up to its first NUL, null reads as empty, and a
// link too long to fit is not escaped or measured to its end.
std::optional<std::wstring> handOffTextWithin(const wchar_t* link, size_t limit);
