#include "main/capabilities.h"

#include <nlohmann/json.hpp>
#include <set>

#include "main/permissions.h"

namespace zorvi {

namespace {

using Json = nlohmann::json;

// Sets may name sets; a definition that loops is refused instead of recursing
// without end.
constexpr int kMaxSetDepth = 16;

struct Expansion {
  std::set<std::string> allowed;
  std::set<std::string> denied;
};

std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  std::string_view plugin = manifest_key;
  if (plugin.starts_with(kCoreManifestKey) && plugin.size() > kCoreManifestKey.size() &&
      plugin[kCoreManifestKey.size()] == ':')
    plugin.remove_prefix(kCoreManifestKey.size() + 1);
  return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

std::expected<void, std::string> expand(const shell::Manifests& manifests, std::string_view reference,
                                        std::string_view context, int depth, Expansion& out);

std::expected<void, std::string> expand_set(const shell::Manifests& manifests, const shell::PermissionSet& set,
                                            std::string_view manifest_key, int depth, Expansion& out) {
  for (const std::string& member : set.permissions)
    if (auto done = expand(manifests, member, manifest_key, depth + 1, out); !done) return done;
  return {};
}

// `reference` is "<manifest key>:<identifier>", or a bare identifier of the
// manifest `context`; a bare manifest key stands for its default set.
std::expected<void, std::string> expand(const shell::Manifests& manifests, std::string_view reference,
                                        std::string_view context, int depth, Expansion& out) {
  if (depth > kMaxSetDepth) return std::unexpected("permission sets nest too deeply at " + std::string(reference));
  const auto unknown = [&] { return std::unexpected("unknown permission " + std::string(reference)); };

  std::string manifest_key(context);
  std::string identifier(reference);
  if (manifests.contains(std::string(reference))) {
    manifest_key = reference;
    identifier = "default";
  } else if (const size_t colon = reference.rfind(':'); colon != std::string_view::npos) {
    manifest_key = reference.substr(0, colon);
    identifier = reference.substr(colon + 1);
  }
  const auto manifest = manifests.find(manifest_key);
  if (manifest == manifests.end()) return unknown();

  if (identifier == "default") {
    if (!manifest->second.default_set) return unknown();
    return expand_set(manifests, *manifest->second.default_set, manifest_key, depth, out);
  }
  if (const auto set = manifest->second.sets.find(identifier); set != manifest->second.sets.end())
    return expand_set(manifests, set->second, manifest_key, depth, out);
  const auto permission = manifest->second.permissions.find(identifier);
  if (permission == manifest->second.permissions.end()) return unknown();
  for (const std::string& command : permission->second.commands_allow)
    out.allowed.insert(command_key(manifest_key, command));
  for (const std::string& command : permission->second.commands_deny)
    out.denied.insert(command_key(manifest_key, command));
  return {};
}

std::expected<std::vector<std::string>, std::string> text_list(const Json& object, std::string_view member) {
  std::vector<std::string> texts;
  const auto found = object.find(member);
  if (found == object.end()) return texts;
  if (!found->is_array()) return std::unexpected(std::string(member) + " must be a list of texts");
  for (const Json& item : *found) {
    if (!item.is_string()) return std::unexpected(std::string(member) + " must be a list of texts");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::vector<shell::Glob> globs(const std::vector<std::string>& patterns) {
  std::vector<shell::Glob> out;
  for (const std::string& pattern : patterns) out.emplace_back(pattern);
  return out;
}

}  // namespace

std::expected<shell::AccessControl, std::string> resolve_capability(std::string_view capability_json,
                                                                    const shell::Manifests& manifests) {
  const Json capability = Json::parse(capability_json, nullptr, /*allow_exceptions=*/false);
  if (capability.is_discarded() || !capability.is_object()) return std::unexpected(std::string("not a JSON object"));

  const auto windows = text_list(capability, "windows");
  if (!windows) return std::unexpected(windows.error());
  const auto webviews = text_list(capability, "webviews");
  if (!webviews) return std::unexpected(webviews.error());
  const auto permissions = text_list(capability, "permissions");
  if (!permissions) return std::unexpected(permissions.error());

  bool local = false;
  if (const auto found = capability.find("local"); found != capability.end()) {
    if (!found->is_boolean()) return std::unexpected(std::string("local must be true or false"));
    local = found->get<bool>();
  }
  std::vector<std::string> urls;
  if (const auto remote = capability.find("remote"); remote != capability.end()) {
    if (!remote->is_object()) return std::unexpected(std::string("remote must be an object"));
    auto listed = text_list(*remote, "urls");
    if (!listed) return std::unexpected(listed.error());
    urls = std::move(*listed);
  }

  // One entry for local pages, then one per remote pattern, in the order given.
  std::vector<shell::Grant> grants;
  if (local) grants.push_back({true, std::nullopt, globs(*windows), globs(*webviews)});
  for (const std::string& url : urls) {
    auto pattern = shell::UrlPattern::compile(url);
    if (!pattern) return std::unexpected("bad remote pattern " + url);
    grants.push_back({false, std::move(*pattern), globs(*windows), globs(*webviews)});
  }

  Expansion expansion;
  for (const std::string& permission : *permissions)
    if (auto done = expand(manifests, permission, kAppManifestKey, 0, expansion); !done)
      return std::unexpected(done.error());

  shell::AccessControl acl;
  for (const std::string& key : expansion.allowed) acl.allow(key, grants);
  for (const std::string& key : expansion.denied) acl.deny(key);
  acl.manifests = manifests;
  return acl;
}

}  // namespace zorvi
