/*
 * Takes paths apart and puts them together purely as text, with '/' as the separator. Joining and
 * resolving only concatenate the parts and leave the clean-up to path_normalize, while the
 * functions that return a piece of a path first trim trailing slashes.
 */
#include "path_text.h"

namespace zarp::shell {
namespace {

// Stops at one character, so "/" and "///" both give the root and not an empty path.
std::string_view trim_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

bool path_is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string path_normalize(std::string_view path) {
  bool absolute = path_is_absolute(path);
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // The position may equal the size, which gives a last empty part that is skipped; i then passes
  // the size and ends the loop.
  while (i <= path.size()) {
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "a/../../b" gives "../b", but "/../b" gives "/b", since the root has no parent.
      if (!out.empty() && out.back() != "..") out.pop_back();
      else if (!absolute) out.push_back(part);
      continue;
    }
    out.push_back(part);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k) result += '/';
    result += out[k];
  }
  return result.empty() ? "." : result;
}

std::string path_join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return path_normalize(joined);
}

std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    // For "/a", "/c", "d" the walk stops at "/c/d" and "/a" is never read.
    if (path_is_absolute(*it)) return path_normalize(resolved);
  }
  return path_normalize(resolved.empty() ? std::string(cwd) : std::string(cwd) + "/" + resolved);
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  auto p = trim_trailing_slashes(path);
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  auto dir = trim_trailing_slashes(p.substr(0, slash));
  // For "/a" nothing is left before the slash, so the parent is the root.
  return dir.empty() ? "/" : std::string(dir);
}

std::string path_basename(std::string_view path, std::string_view ext) {
  auto p = trim_trailing_slashes(path);
  if (p == "/") return "";
  // Without a slash, npos + 1 wraps to 0 and the whole text is the name.
  auto name = p.substr(p.rfind('/') + 1);
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
  return std::string(name);
}

std::string path_extname(std::string_view path) {
  auto name = path_basename(path);
  auto dot = name.rfind('.');
  // "a.tar.gz" gives ".gz"; ".profile" gives none.
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

}  // namespace zarp::shell
