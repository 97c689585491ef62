#include "zarp/apple_notes/attachments.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "zarp/apple_notes/proto_fields.h"
#include "zarp/base/child_process.h"
#include "zarp/base/encoding.h"
#include "zarp/base/utf8.h"

namespace zarp::apple_notes {

namespace stdfs = std::filesystem;

namespace {

RenderedAttachment placeholder(const std::string& label) { return {RenderedAttachment::Kind::placeholder, label}; }

std::string inline_text(AttachmentContext& context, const std::string& id) {
  if (!context.database.has_column("ZALTTEXT")) return {};
  auto rows = context.database.connection().query_all(
      std::string("SELECT ZALTTEXT FROM ") + kObjectTable + " WHERE ZIDENTIFIER = ?1", {id});
  if (!rows.ok() || rows->empty()) return {};
  auto text = db::sqlite::row_get_optional_text(rows->front(), 0);
  return text.ok() && *text ? **text : std::string();
}

// Reads a whole file (at most `limit` bytes) from an open descriptor; nothing when more or unreadable.
std::optional<std::string> read_fd(int fd, std::uint64_t limit) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > limit) return std::nullopt;
  }
}

// The first visible regular file of a folder, entries sorted by path; then its folders, `depth` levels down.
std::optional<stdfs::path> find_media_file(const stdfs::path& folder, int depth) {
  std::vector<stdfs::path> entries;
  std::error_code ec;
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return std::nullopt;
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !entry.filename().string().starts_with("."))
      return entry;
  }
  if (depth == 0) return std::nullopt;
  for (const auto& entry : entries) {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      if (auto found = find_media_file(entry, depth - 1)) return found;
  }
  return std::nullopt;
}

bool is_regular_inside(const stdfs::path& root, const stdfs::path& path) {
  const int fd = open_inside(root, path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<stdfs::path> locate_media(AttachmentContext& context, const std::string& media,
                                        const std::optional<std::string>& file_name,
                                        const std::optional<std::string>& generation) {
  const stdfs::path& root = context.database.root();
  std::vector<stdfs::path> folders;
  if (context.account && is_single_segment(*context.account))
    folders.push_back(root / "Accounts" / *context.account / "Media" / media);
  folders.push_back(root / "Media" / media);
  const bool usable_name = file_name && is_single_segment(*file_name);
  for (const auto& folder : folders) {
    if (usable_name) {
      if (generation && is_single_segment(*generation) && is_regular_inside(root, folder / *generation / *file_name))
        return folder / *generation / *file_name;
      if (is_regular_inside(root, folder / *file_name)) return folder / *file_name;
    }
    if (auto found = find_media_file(folder, 2); found && is_regular_inside(root, *found)) return found;
  }
  return std::nullopt;
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

RenderedAttachment image_data(const std::string& type, const std::string& bytes) {
  return {RenderedAttachment::Kind::image, "data:" + type + ";base64," + base64_encode(bytes)};
}

// A converted copy: the source goes into the scratch folder under a fixed name first, so that neither its
// name nor its folder reaches the converter's argument parsing.
std::optional<std::string> converted_jpeg(AttachmentContext& context, const std::string& bytes,
                                          const std::string& extension) {
  std::string pattern = (context.database.scratch() / "convert-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  const stdfs::path folder = pattern;
  const stdfs::path source = folder / ("source." + extension);
  const stdfs::path output = folder / "converted.jpg";
  std::optional<std::string> jpeg;
  const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (written && convert_to_jpeg(context.converter, source, output)) {
    const int in = ::open(output.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in >= 0) {
      auto out = read_fd(in, kMaxImageBytes);
      ::close(in);
      if (out && sniff_image_type(*out) == std::optional<std::string>("image/jpeg")) jpeg = std::move(out);
    }
  }
  std::error_code ec;
  stdfs::remove_all(folder, ec);
  return jpeg;
}

RenderedAttachment file_attachment(AttachmentContext& context, const std::string& id) {
  const std::string sql = "SELECT m.ZIDENTIFIER, m.ZFILENAME, " + context.database.column("m", "ZGENERATION1") +
                          " FROM " + kObjectTable + " a JOIN " + kObjectTable +
                          " m ON m.Z_PK = a.ZMEDIA WHERE a.ZIDENTIFIER = ?1";
  auto rows = context.database.connection().query_all(sql, {id});
  if (!rows.ok() || rows->empty()) return placeholder(context.labels.attachment);
  const auto& row = rows->front();
  auto media = db::sqlite::row_get_optional_text(row, 0);
  auto file_name = db::sqlite::row_get_optional_text(row, 1);
  auto generation = db::sqlite::row_get_optional_text(row, 2);
  if (!media.ok() || !*media || !is_single_segment(**media)) return placeholder(context.labels.attachment);
  auto path = locate_media(context, **media, file_name.ok() ? *file_name : std::nullopt,
                           generation.ok() ? *generation : std::nullopt);
  if (!path) return placeholder(context.labels.attachment);
  const std::string name = path->filename().string();
  const auto named = [&] {
    return placeholder(name.empty() ? context.labels.attachment : context.labels.attachment + ": " + name);
  };
  const int fd = open_inside(context.database.root(), *path);
  if (fd < 0) return named();
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= kMaxSourceBytes)
    bytes = read_fd(fd, kMaxSourceBytes);
  ::close(fd);
  if (!bytes) return named();
  if (auto type = sniff_image_type(*bytes)) {
    if (bytes->size() > kMaxImageBytes) return named();
    return image_data(*type, *bytes);
  }
  const std::string extension = lower(path->extension().string().empty() ? "" : path->extension().string().substr(1));
  if (extension != "heic" && extension != "heif" && extension != "tif" && extension != "tiff" && extension != "bmp")
    return named();
  auto jpeg = converted_jpeg(context, *bytes, extension);
  if (!jpeg) return named();
  return image_data("image/jpeg", *jpeg);
}

// The parts of a table's data that references resolve through.
struct TableData {
  std::vector<std::string_view> entries, keys, types, uuids;

  std::optional<std::string_view> entry_of(std::string_view reference) const {
    auto index = proto_varint_field(reference, 6);
    if (!index || *index >= entries.size()) return std::nullopt;
    return entries[static_cast<std::size_t>(*index)];
  }
  std::optional<std::string_view> reference_uuid(std::string_view reference) const {
    auto entry = entry_of(reference);
    if (!entry) return std::nullopt;
    auto map = proto_message_field(*entry, 13);
    if (!map) return std::nullopt;
    auto first = proto_message_field(*map, 3);
    if (!first) return std::nullopt;
    auto value = proto_message_field(*first, 2);
    if (!value) return std::nullopt;
    auto index = proto_varint_field(*value, 2);
    if (!index || *index >= uuids.size()) return std::nullopt;
    return uuids[static_cast<std::size_t>(*index)];
  }
};

struct Positions {
  std::size_t count = 0;
  std::map<std::string_view, std::size_t> of_uuid;
};

std::optional<Positions> ordered_positions(const TableData& data, std::string_view entry) {
  auto set = proto_message_field(entry, 16);
  if (!set) return std::nullopt;
  auto ordering = proto_message_field(*set, 1);
  if (!ordering) return std::nullopt;
  auto array = proto_message_field(*ordering, 1);
  auto contents = proto_message_field(*ordering, 2);
  if (!array || !contents) return std::nullopt;
  std::vector<std::string_view> order;
  for (auto item : proto_repeated_field(*array, 2)) order.push_back(proto_message_field(item, 2).value_or(""));
  Positions positions;
  positions.count = order.size();
  for (auto element : proto_repeated_field(*contents, 1)) {
    auto key = proto_message_field(element, 1);
    auto value = proto_message_field(element, 2);
    if (!key || !value) continue;
    auto key_uuid = data.reference_uuid(*key);
    auto value_uuid = data.reference_uuid(*value);
    if (!key_uuid || !value_uuid) continue;
    auto at = std::find(order.begin(), order.end(), *key_uuid);
    if (at != order.end()) positions.of_uuid[*value_uuid] = static_cast<std::size_t>(at - order.begin());
  }
  return positions;
}

std::string cell_text(AttachmentContext& context, std::string_view note) {
  AttachmentRenderer render = [&context](const std::string& id, const std::string& uti) {
    return render_cell_attachment(context, id, uti);
  };
  std::vector<std::string> parts;
  for (const auto& line : render_note_lines(note, render)) {
    std::string text = render_spans(line.spans);
    if (line.style == 103 && line.checklist != Checklist::none)
      text = (line.checklist == Checklist::done ? "\u2611 " : "\u2610 ") + text;
    if (trim_unicode_space(text).empty()) continue;
    parts.push_back(std::move(text));
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? " " : "") + parts[i];
  std::string escaped;
  for (char c : joined) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return trim_unicode_space(escaped);
}

std::string table_row(const std::vector<std::string>& cells) {
  std::string line = "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? " | " : "") + cells[i];
  return line + " |";
}

}  // namespace

bool is_single_segment(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> sniff_image_type(std::string_view bytes) {
  if (bytes.size() < 3) return std::nullopt;
  if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  if (bytes.size() >= 13 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

bool convert_to_jpeg(const ImageConverter& converter, const stdfs::path& source, const stdfs::path& output) {
  ChildSpec spec;
  spec.program = converter.program;
  spec.args = {"thumbnail", source.string(), output.string() + "[Q=85]", "2560", "--height", "2560", "--size", "down"};
  spec.input_from_null = true;
  spec.own_group = true;
  auto child = ChildProcess::start(spec);
  if (!child.ok()) return false;
  auto ended = child->finish(ChildDeadline{std::chrono::steady_clock::now() + converter.limit});
  return ended.ok() && !ended->timed_out && ended->succeeded();
}

std::optional<std::string> render_table_data(AttachmentContext& context, std::string_view blob) {
  auto inflated = gunzip_note_data(blob);
  if (!inflated.ok()) return std::nullopt;
  auto object = proto_message_field(*inflated, 2);
  if (!object) return std::nullopt;
  auto raw = proto_message_field(*object, 3);
  if (!raw) return std::nullopt;
  TableData data;
  data.entries = proto_repeated_field(*raw, 3);
  data.keys = proto_repeated_field(*raw, 4);
  data.types = proto_repeated_field(*raw, 5);
  data.uuids = proto_repeated_field(*raw, 6);

  std::optional<std::string_view> table;
  for (auto entry : data.entries) {
    auto map = proto_message_field(entry, 13);
    auto type = map ? proto_varint_field(*map, 1) : std::nullopt;
    if (type && *type < data.types.size() && data.types[static_cast<std::size_t>(*type)] == "com.apple.notes.ICTable") {
      table = proto_message_field(entry, 13);
      break;
    }
  }
  if (!table) return std::nullopt;
  std::optional<Positions> rows, columns;
  std::optional<std::string_view> cell_columns;
  for (auto item : proto_repeated_field(*table, 3)) {
    auto key = proto_varint_field(item, 1);
    auto value = proto_message_field(item, 2);
    auto entry = value ? data.entry_of(*value) : std::nullopt;
    if (!entry || !key || *key >= data.keys.size()) continue;
    const std::string_view name = data.keys[static_cast<std::size_t>(*key)];
    if (name == "crRows") rows = ordered_positions(data, *entry);
    else if (name == "crColumns") columns = ordered_positions(data, *entry);
    else if (name == "cellColumns") cell_columns = *entry;
  }
  if (!rows || !columns || rows->count == 0 || columns->count == 0) return std::nullopt;
  if (rows->count > kMaxTableCells / columns->count) return std::nullopt;
  if (rows->count * columns->count > kMaxTableCells) return std::nullopt;
  std::vector<std::vector<std::string>> grid(rows->count, std::vector<std::string>(columns->count));
  if (!cell_columns) return std::nullopt;
  auto column_dictionary = proto_message_field(*cell_columns, 6);
  if (!column_dictionary) return std::nullopt;
  for (auto element : proto_repeated_field(*column_dictionary, 1)) {
    auto key = proto_message_field(element, 1);
    if (!key) return std::nullopt;
    auto column_uuid = data.reference_uuid(*key);
    auto column = column_uuid ? columns->of_uuid.find(*column_uuid) : columns->of_uuid.end();
    if (column == columns->of_uuid.end()) continue;
    auto value = proto_message_field(element, 2);
    if (!value) return std::nullopt;
    auto column_entry = data.entry_of(*value);
    auto row_dictionary = column_entry ? proto_message_field(*column_entry, 6) : std::nullopt;
    if (!row_dictionary) continue;
    for (auto cell : proto_repeated_field(*row_dictionary, 1)) {
      auto row_key = proto_message_field(cell, 1);
      auto row_uuid = row_key ? data.reference_uuid(*row_key) : std::nullopt;
      auto row = row_uuid ? rows->of_uuid.find(*row_uuid) : rows->of_uuid.end();
      if (row == rows->of_uuid.end()) continue;
      auto cell_value = proto_message_field(cell, 2);
      auto cell_entry = cell_value ? data.entry_of(*cell_value) : std::nullopt;
      auto note = cell_entry ? proto_message_field(*cell_entry, 10) : std::nullopt;
      if (!note) continue;
      grid[row->second][column->second] = cell_text(context, *note);
    }
  }
  std::string out = table_row(grid[0]) + "\n|";
  for (std::size_t c = 0; c < columns->count; ++c) out += " --- |";
  for (std::size_t r = 1; r < grid.size(); ++r) out += "\n" + table_row(grid[r]);
  return out;
}

RenderedAttachment render_attachment(AttachmentContext& context, const std::string& id, const std::string& uti) {
  if (uti.starts_with("com.apple.notes.inlinetextattachment"))
    return {RenderedAttachment::Kind::inline_text, inline_text(context, id)};
  if (uti == "com.apple.drawing" || uti == "com.apple.paper" || uti == "com.apple.drawing.2")
    return placeholder(context.labels.drawing);
  if (uti == "com.apple.notes.table") {
    if (!context.database.has_column("ZMERGEABLEDATA1")) return placeholder(context.labels.table);
    auto rows = context.database.connection().query_all(
        std::string("SELECT ZMERGEABLEDATA1 FROM ") + kObjectTable + " WHERE ZIDENTIFIER = ?1", {id});
    if (!rows.ok() || rows->empty()) return placeholder(context.labels.table);
    auto value = db::sqlite::row_get_value(rows->front(), 0);
    if (!value.ok()) return placeholder(context.labels.table);
    const auto* blob = std::get_if<db::sqlite::Blob>(*value);
    const auto* text = std::get_if<std::string>(*value);
    if (!blob && !text) return placeholder(context.labels.table);
    const std::string bytes = blob ? std::string(blob->begin(), blob->end()) : *text;
    auto block = render_table_data(context, bytes);
    if (!block) return placeholder(context.labels.table);
    return {RenderedAttachment::Kind::table, *block};
  }
  return file_attachment(context, id);
}

RenderedAttachment render_cell_attachment(AttachmentContext& context, const std::string& id, const std::string& uti) {
  if (uti.starts_with("com.apple.notes.inlinetextattachment"))
    return {RenderedAttachment::Kind::inline_text, inline_text(context, id)};
  return placeholder(context.labels.attachment);
}

}  // namespace zarp::apple_notes
