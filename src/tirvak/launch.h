#pragma once
// Which paths a catalogue page may start.
#include <expected>
#include <string>
#include <string_view>

namespace zorvi::tirvak {

inline constexpr const char* kNotZorviProgram = "not a Zorvi program";
inline constexpr const char* kNotInstalled = "not installed";

// True when the text, lower-cased, names the maker ("zorvi" or "زوروی").
bool names_the_maker(std::string_view text);

// The program to start for the page's `path`: the path without surrounding
// double quotes, with symbolic links and ".." resolved. Both the path as given
// and the resolved one must name the maker, and the resolved one must be a
// regular file, so a name-bearing directory cannot lead elsewhere.
std::expected<std::string, std::string> launch_target(std::string_view path);

}  // namespace zorvi::tirvak
