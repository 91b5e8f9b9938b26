// The renderer defaults: absent variables become "1", any value the user set
// (an empty one included) stays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/gtk/webkit_compat.h"

namespace {

constexpr const char* kDmabuf = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

struct Case {
  std::optional<std::string> dmabuf_before, compositing_before;
  std::string dmabuf_after, compositing_after;
};

TEST(WebkitRendererEnvironment, DefaultsOnlyWhatIsAbsent) {
  const std::optional<std::string> saved_dmabuf = env(kDmabuf), saved_compositing = env(kCompositing);
  const Case cases[] = {
      {std::nullopt, std::nullopt, "1", "1"},
      {"0", std::nullopt, "0", "1"},
      {std::nullopt, "0", "1", "0"},
      {"", "", "", ""},
      {"yes", "1", "yes", "1"},
  };
  for (const Case& c : cases) {
    put(kDmabuf, c.dmabuf_before);
    put(kCompositing, c.compositing_before);
    shell::webkit_compat::default_renderer_environment();
    EXPECT_EQ(env(kDmabuf), c.dmabuf_after) << "before: " << c.dmabuf_before.value_or("(absent)");
    EXPECT_EQ(env(kCompositing), c.compositing_after) << "before: " << c.compositing_before.value_or("(absent)");
  }
  put(kDmabuf, saved_dmabuf);
  put(kCompositing, saved_compositing);
}

}  // namespace
