#include "clipboard/clip_drag.h"

#include <QString>
#include <QUrl>

#include "clipboard/clip_capture.h"
#include "clipboard/clip_store.h"
#include "zarp/base/fs.h"

namespace zarp::clip {

namespace {

// A stored representation never exceeds the capture cap.
constexpr std::size_t kDragFileLimit = 2 * static_cast<std::size_t>(kMaxCaptureBytes);

// An address as a drop target reads one: a scheme and nothing a URL may not hold.
std::optional<QUrl> drag_url(const std::string& text) {
  const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

std::string url_bytes(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

std::optional<std::size_t> type_position(const ClipEntry& entry, const char* type) {
  for (std::size_t i = 0; i < entry.types.size(); ++i)
    if (entry.types[i] == type) return i;
  return std::nullopt;
}

// Bytes that are not UTF-8 are repaired, not refused.
std::string repaired_text(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

std::vector<DragOffer> text_offers(const ClipEntry& entry, ClipStore& store) {
  std::vector<DragOffer> out;
  if (entry.kind == ClipKind::secret) {
    // A secret's forms live in memory only and stay there.
    std::optional<std::string> text;
    for (const Representation& rep : store.memory_payloads(entry))
      if (rep.first == kPlainType) {
        text = repaired_text(rep.second);
        break;
      }
    return {{kPlainType, text.value_or(entry.preview), std::nullopt}};
  }
  // The stored text is read when a drop asks for it, not while the drag
  // starts on the GUI thread.
  if (auto at = type_position(entry, kPlainType))
    out.push_back({kPlainType, std::nullopt, store.item_path(entry.id, *at)});
  else out.push_back({kPlainType, entry.preview, std::nullopt});
  // The copy's richer forms go along for programs that take them.
  for (const char* type : {kHtmlType, kRtfType})
    if (auto at = type_position(entry, type)) out.push_back({type, std::nullopt, store.item_path(entry.id, *at)});
  return out;
}

}  // namespace

std::vector<DragOffer> drag_offers(const ClipEntry& entry, ClipStore& store) {
  if (entry.kind == ClipKind::link) {
    if (auto url = drag_url(entry.preview))
      return {{kUriListType, url_bytes(*url) + "\r\n", std::nullopt}, {kPlainType, url_bytes(*url), std::nullopt}};
  } else if (entry.kind == ClipKind::image) {
    if (auto at = type_position(entry, kPngType)) return {{kPngType, std::nullopt, store.item_path(entry.id, *at)}};
  } else if (entry.kind == ClipKind::file) {
    if (auto url = drag_url(entry.urls.empty() ? std::string() : entry.urls.front())) {
      std::error_code error;
      if (!url->isLocalFile() || !std::filesystem::exists(url->toLocalFile().toStdString(), error)) return {};
      return {{kUriListType, url_bytes(*url) + "\r\n", std::nullopt}};
    }
  }
  return text_offers(entry, store);
}

std::optional<std::string> offer_bytes(const DragOffer& offer) {
  if (offer.bytes) return offer.bytes;
  if (!offer.file) return std::nullopt;
  auto bytes = read_file(*offer.file, kDragFileLimit);
  if (!bytes.ok()) return std::nullopt;
  if (offer.type == kPlainType) return repaired_text(*bytes);
  return std::move(bytes).value();
}

}  // namespace zarp::clip
