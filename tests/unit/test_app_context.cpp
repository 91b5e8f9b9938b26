// The application context the program builds at start-up, checked against
// the configuration it is meant to carry.
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "build_config.h"
#include "embedded.h"
#include "main/app_context.h"
#include "main/permissions.h"

namespace {

std::string decompress(const std::vector<std::uint8_t>& packed) {
  std::string out(1 << 16, '\0');
  size_t size = out.size();
  if (BrotliDecoderDecompress(packed.size(), packed.data(), &size, reinterpret_cast<uint8_t*>(out.data())) !=
      BROTLI_DECODER_RESULT_SUCCESS)
    return "(not brotli)";
  out.resize(size);
  return out;
}

class AppContextTest : public ::testing::Test {
 protected:
  void SetUp() override { zorvi::generate_app_context(context, zorvi::embedded_assets()); }
  shell::AppContext context;
};

TEST_F(AppContextTest, CarriesTheProgramsIdentityAndSettings) {
  EXPECT_EQ(context.identifier, "io.zorvi.desktop.wendle");
  EXPECT_EQ(context.product_name, "Zorvi-wendle");
  EXPECT_EQ(context.version, "1.1.0");
  EXPECT_EQ(context.frontend_dist, "../dist-stub");
  EXPECT_EQ(context.bundle_icons,
            (std::vector<std::string>{"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                                      "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                                      "desktop-icons/icon.ico"}));
  EXPECT_TRUE(context.global_api);
  // No application id: every start is an independent instance.
  EXPECT_FALSE(context.gtk_app_id);

  const shell::PackageInfo& p = context.package;
  EXPECT_EQ(p.name, "Zorvi-wendle");
  EXPECT_EQ((std::vector<std::uint64_t>{p.version.major, p.version.minor, p.version.patch}),
            (std::vector<std::uint64_t>{1, 1, 0}));
  EXPECT_EQ(p.version.pre, "");
  EXPECT_EQ(p.version.build, "");
  EXPECT_EQ(p.authors, "Zorvi");
  EXPECT_EQ(p.description, "Zorvi desktop standalone \xE2\x80\x94 wendle");
  EXPECT_EQ(p.description.size(), 35u);
  EXPECT_EQ(p.crate_name, "zorvi_wendle");
}

TEST_F(AppContextTest, EmbedsOnePlaceholderPageTheIconAndThePageApi) {
  ASSERT_EQ(context.assets.files.size(), 1u);
  ASSERT_TRUE(context.assets.files.contains("/index.html"));
  EXPECT_TRUE(context.assets.csp_hashes.empty());
  const std::string page = decompress(context.assets.files.at("/index.html"));
  EXPECT_TRUE(page.starts_with("<!doctype html>")) << page;
  EXPECT_NE(page.find("<!--"), std::string::npos) << "the placeholder says what it is";
  EXPECT_NE(page.find("<body></body>"), std::string::npos) << page;

  EXPECT_EQ(context.default_icon.width, 32u);
  EXPECT_EQ(context.default_icon.height, 32u);
  EXPECT_EQ(context.default_icon.rgba.size(), 4096u);

  ASSERT_EQ(context.page_api_scripts.size(), 1u);
  EXPECT_EQ(context.page_api_scripts[0], embedded::kShellApiScript);
  EXPECT_NE(context.page_api_scripts[0].find("__ZORVI_SHELL__"), std::string::npos);
}

TEST_F(AppContextTest, HoldsTheManifestsAndTheResolvedAccessList) {
  // manifest -> (permissions, members of its default set; -1: none)
  const std::map<std::string, std::pair<size_t, int>> manifests = {
      {"__app-acl__", {60, -1}},  {"core", {0, 9}},           {"core:app", {30, 8}},
      {"core:event", {8, 4}},     {"core:image", {10, 5}},    {"core:menu", {44, 22}},
      {"core:path", {16, 8}},     {"core:resources", {2, 1}}, {"core:tray", {24, 12}},
      {"core:webview", {36, 4}},  {"core:window", {156, 28}},
  };
  std::map<std::string, std::pair<size_t, int>> got;
  for (const auto& [key, m] : context.acl.manifests)
    got[key] = {m.permissions.size(), m.default_set ? int(m.default_set->permissions.size()) : -1};
  EXPECT_EQ(got, manifests);

  std::set<std::string> keys;
  for (const auto name : zorvi::program_command_names()) keys.insert(std::string(name));
  for (const auto& plugin : zorvi::core_plugins())
    for (const auto command : plugin.defaults) keys.insert("plugin:" + std::string(plugin.name) + "|" + std::string(command));
  ASSERT_EQ(keys.size(), 122u);
  std::set<std::string> granted;
  for (const auto& [key, grants] : context.acl.allowed()) {
    granted.insert(key);
    ASSERT_EQ(grants.size(), 4u) << key;
    EXPECT_TRUE(grants[0].local) << key;
    const std::vector<std::string> remote = {"https://" + std::string(build::kAppHost),
                                             "https://" + std::string(build::kSecondHost),
                                             "https://*." + std::string(build::kDomain)};
    for (size_t i = 1; i < 4; ++i) {
      ASSERT_TRUE(grants[i].remote) << key;
      EXPECT_EQ(grants[i].remote->source(), remote[i - 1]) << key;
    }
    for (const auto& grant : grants) {
      std::vector<std::string> windows;
      for (const auto& glob : grant.windows) windows.push_back(glob.source());
      EXPECT_EQ(windows, (std::vector<std::string>{"main", "zorvi-battle-*", "private-*"})) << key;
      EXPECT_TRUE(grant.webviews.empty()) << key;
    }
  }
  EXPECT_EQ(granted, keys);
  EXPECT_TRUE(context.acl.denied().empty());
}

}  // namespace
