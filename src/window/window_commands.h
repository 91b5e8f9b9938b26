#pragma once
// The rules behind the window and navigation commands, apart from the
// windows themselves.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_table.h"
#include "shell/url.h"
#include "shell/window.h"

namespace zorvi {

inline constexpr const char* kDefaultWindowLabel = "zorvi-game";
inline constexpr size_t kMaxWindowLabel = 48;

// ASCII letters, digits, '_' and '-' of `label`, in order, at most 48 of
// them; "zorvi-game" when none remain or no label is given.
std::string clean_window_label(const std::optional<std::string>& label);

// The size "size" gives a window: 1280 x 800 by default, each side clamped to
// 320..7680 and 240..4320.
shell::Size window_ctl_size(std::optional<double> width, std::optional<double> height);

// The inner size of a window that zorvi_open_window creates: 1280 x 800 by
// default, each side clamped to 480..7680 and 360..4320.
shell::Size opened_window_size(std::optional<double> width, std::optional<double> height);

// `title` unchanged when given (also when empty), else the platform's name.
std::string default_window_title(const std::optional<std::string>& title);

// The page script of windows that pages open: the panel address as the one
// start-up global, then the page script.
std::string opened_window_init_script();

enum class AddressFault { no_panel_address, bad_address, foreign_host };

// `url` as an absolute https address on the panel host.
std::expected<shell::Url, AddressFault> panel_host_address(std::string_view url);

// Carries out one zorvi_window_ctl op on `window`.
shell::Done apply_window_op(shell::WebviewWindow& window, std::string_view op, std::optional<double> width,
                            std::optional<double> height);

// Window and navigation commands.
CommandTable window_commands();

}  // namespace zorvi
