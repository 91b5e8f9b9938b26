#include "shell/acl.h"

namespace shell {

namespace {

// Whole-text match where '*' stands for any run of characters; iterative, with
// backtracking to the last '*' only, so it stays linear in practice.
bool glob_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

Glob::Glob(std::string pattern) : pattern_(std::move(pattern)) {}

bool Glob::matches(std::string_view text) const { return glob_match(pattern_, text); }

std::optional<UrlPattern> UrlPattern::compile(std::string_view source) {
  // The origin texts are URLs themselves; parsing them gives the host in the
  // same normalised form (lower case, ASCII) as the pages' addresses.
  const auto url = Url::parse(source);
  if (!url || url->has_opaque_path() || !url->host() || url->host()->empty()) return std::nullopt;
  if (!url->username().empty() || !url->password().empty()) return std::nullopt;

  UrlPattern pattern;
  pattern.source_ = std::string(source);
  pattern.scheme_ = url->scheme();
  const std::string& host = *url->host();
  if (host.starts_with("*.")) {
    pattern.any_subdomain_ = true;
    pattern.host_ = host.substr(2);
  } else {
    pattern.host_ = host;
  }
  if (pattern.host_.empty() || pattern.host_.find('*') != std::string::npos) return std::nullopt;
  pattern.port_ = url->port();
  pattern.path_ = url->path().empty() || url->path() == "/" ? "*" : url->path();
  pattern.query_ = url->query().value_or("").empty() ? "*" : *url->query();
  pattern.fragment_ = url->fragment().value_or("").empty() ? "*" : *url->fragment();
  return pattern;
}

bool UrlPattern::matches(const Url& url) const {
  if (url.scheme() != scheme_ || !url.host()) return false;
  const std::string& host = *url.host();
  if (any_subdomain_) {
    if (host.size() <= host_.size() || !host.ends_with(host_) || host[host.size() - host_.size() - 1] != '.')
      return false;
  } else if (host != host_) {
    return false;
  }
  // No port in the pattern means the scheme's default port, which a parsed
  // URL never carries.
  if (url.port() != port_) return false;
  return glob_match(path_, url.path()) && glob_match(query_, url.query().value_or("")) &&
         glob_match(fragment_, url.fragment().value_or(""));
}

void AccessControl::allow(const std::string& key, std::vector<Grant> grants) {
  auto& entries = allowed_[key];
  for (auto& grant : grants) entries.push_back(std::move(grant));
}

void AccessControl::deny(const std::string& key) { denied_[key] = true; }

bool AccessControl::allows(std::string_view key, std::string_view window_label, std::string_view webview_label,
                           const PageOrigin& origin) const {
  if (denied_.contains(key)) return false;
  const auto found = allowed_.find(key);
  if (found == allowed_.end()) return false;
  for (const Grant& grant : found->second) {
    const bool context =
        grant.local ? origin.local : !origin.local && origin.url && grant.remote && grant.remote->matches(*origin.url);
    if (!context) continue;
    for (const Glob& glob : grant.webviews)
      if (glob.matches(webview_label)) return true;
    for (const Glob& glob : grant.windows)
      if (glob.matches(window_label)) return true;
  }
  return false;
}

}  // namespace shell
