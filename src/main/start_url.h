#pragma once
// The address the main window starts on.
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {

// `args` is the whole command line, the program's name first. The first
// argument is the start address, as typed less the surrounding blanks and the
// tabs and line breaks that URL parsing skips, when it is an https URL whose
// host is the panel's host; otherwise the panel address is.
std::string choose_start_url(const std::vector<std::string>& args, std::string_view panel_url);

}  // namespace zorvi
