#pragma once
// The start-up globals written in front of the main window's page script.
#include <string>
#include <string_view>

namespace zorvi {

// `text` as a double-quoted script string: '"' and '\' escaped with a
// backslash; tab, carriage return, line feed and NUL as \t, \r, \n and \0;
// every other character that would not show as itself (controls, format and
// separator characters other than the space, private-use and unassigned code
// points, combining marks) as \u{hex}. Bytes that are not valid UTF-8 become
// U+FFFD.
std::string quote_js_string(std::string_view text);

// "window.__ZV_PANEL_URL=<start_url>;\nwindow.__ZV_BOOT_LANG=<boot_lang>;\n",
// both values quoted; the page script follows it.
std::string main_window_preamble(std::string_view start_url, std::string_view boot_lang);

}  // namespace zorvi
