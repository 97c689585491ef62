/*
 * Writes a run's images into a folder as files that only the owner may read or write, for an agent
 * that takes images by path.
 */
#include <string_view>

#include "zarp/agent/oneshot/once.h"
#include "zarp/base/encoding.h"
#include "zarp/base/fs.h"

namespace zarp::agent::oneshot {

namespace {

inline constexpr std::string_view kInvalidImageData = "图片数据无效";
inline constexpr std::string_view kCannotSaveImage = "无法保存图片附件";

// One-shot runs pass images on unchecked, so anything unknown is a PNG.
std::string_view image_extension(std::string_view media_type) {
  if (media_type == "image/jpeg") return "jpg";
  if (media_type == "image/webp") return "webp";
  if (media_type == "image/gif") return "gif";
  return "png";
}

}  // namespace

Result<std::vector<std::filesystem::path>> agent_image_files_save(const std::vector<AgentImage>& images,
                                                                  const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // An image that fails stops the loop but leaves the earlier ones on disk; removing them is
    // left to whoever owns the folder.
    Result<std::string> bytes = base64_decode(images[i].data);
    if (!bytes) return fail(std::string(kInvalidImageData));
    // The position keeps names apart: two JPEG images become image-0.jpg and image-1.jpg.
    std::filesystem::path path =
        folder / ("image-" + std::to_string(i) + "." + std::string(image_extension(images[i].media_type)));
    if (!write_file_atomic(path, *bytes, 0600)) return fail(std::string(kCannotSaveImage));
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace zarp::agent::oneshot
