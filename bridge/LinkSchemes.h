// Which links the host considers by their scheme, read the way a browser
// reads a URL's scheme, so that no spelling gets a link past the rule that
// the browser itself would not read as the same scheme. Pure text processing.
#pragma once

#include <string>
#include <string_view>

namespace bridge {

// The link's scheme, ASCII-lowercased, as the URL parser of the browsers
// reads it: leading and trailing C0 controls and spaces are ignored, and so
// are tabs and line breaks anywhere; the scheme is an ASCII letter followed by
// letters, digits, "+", "-" or ".", up to the first ":". Empty when the link
// has none: no ":", or another character before it (a relative reference, a
// percent-escaped or non-ASCII scheme).
std::wstring schemeOf(std::wstring_view link);

// Whether a download at this link is one the capture rule considers at all:
// an http, https or ftp address.
bool isWebLink(std::wstring_view link);

// Whether "Download with Vontara" may hand this link to the client. Refused:
// - a link without a scheme (the empty one included): the browser always
//   gives an absolute address, and nothing can fetch a relative one;
// - a one-letter scheme: "C:\..." or "c:/..." is a Windows drive path;
// - schemes that run script (javascript, vbscript), hold their content in
//   the link or in the browser (data, blob, filesystem), name local files or
//   the browser's own resources (file, about, resource, jar, view-source),
//   start an application (intent), and the browsers' own schemes: chrome,
//   devtools, edge, brave, opera, vivaldi, isolated-app, ms-browser-extension
//   and the families chrome-* (chrome-extension, chrome-untrusted, ...) and
//   moz-* (moz-extension, moz-icon, ...).
// Every other scheme stays: the client takes link types of its own.
bool isLinkToHandOver(std::wstring_view link);

}  // namespace bridge
