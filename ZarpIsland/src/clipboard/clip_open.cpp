/*
 * Turns a clipboard picture into a file a viewer can open: `open_file_name` reduces a card title
 * to one plain path component, and `write_open_copy` puts the PNG under that name in a private
 * subfolder.
 */
#include "clipboard/clip_open.h"

#include <QList>
#include <QString>

#include <system_error>

#include "zarp/base/fs.h"

namespace zarp::clip {

std::string open_file_name(const std::string& title, const std::string& id) {
  QString safe;
  for (char32_t c : QString::fromStdString(title).toUcs4()) {
    const auto category = QChar::category(c);
    if (c == '/' || c == '\\' || category == QChar::Other_Control || category == QChar::Other_Format) continue;
    safe += QString::fromUcs4(&c, 1);
  }
  // Trimmed before the dots go, so a dot behind spaces counts as leading: "  ..a" becomes "a".
  safe = safe.trimmed();
  while (safe.startsWith('.')) safe.remove(0, 1);
  if (safe.size() > static_cast<qsizetype>(kMaxOpenNameCharacters)) safe.truncate(kMaxOpenNameCharacters);
  if (safe.isEmpty()) safe = QStringLiteral("Image");
  return safe.toStdString() + "-" + id.substr(0, 6) + ".png";
}

Result<std::filesystem::path> write_open_copy(const std::filesystem::path& runtime_folder, const std::string& name,
                                              std::string_view png) {
  const std::filesystem::path folder = runtime_folder / "clipboard-open";
  ZARP_TRY_STATUS(create_private_dir(folder));
  const std::filesystem::path target = folder / name;
  // An earlier copy of this picture, ours, in our own folder.
  std::error_code ignored;
  // The write below creates the file exclusively, so a leftover would make it fail; a failed
  // removal shows up there too.
  std::filesystem::remove(target, ignored);
  ZARP_TRY_STATUS(write_file_once(target, png));
  return target;
}

}  // namespace zarp::clip
