/*
 * Takes an image reference through a chain of checks and ends with a PNG data URL; the first check
 * that fails ends it with nullopt. The reference must occur as an image link in the transcript
 * before any path is built from it. It is then resolved to a local file, whose suffix and size are
 * tested before the picture is decoded, scaled and encoded again.
 */
#include "model/markdown_image.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QUrl>

#include "agents/sessions/display_text.h"
#include "zarp/calendar/text/regex.h"

namespace zarp::native_island {

namespace {

// Every character but letters and digits escaped: the text stands for
// itself in the pattern.
QString literalPattern(const QString& text) {
  QString out;
  for (QChar c : text) {
    // "a.png" becomes "a\.png". Characters beyond ASCII have no special meaning in a pattern and
    // pass unchanged.
    if (!c.isLetterOrNumber() && c.unicode() < 128) out += '\\';
    out += c;
  }
  return out;
}

bool shownAsImage(const QString& candidate, const QList<AgentTranscriptItem>& items) {
  const QString e = literalPattern(candidate);
  // Matches the reference bare or in angle brackets, with an optional quoted title. The lookahead
  // makes a bare reference end at a space or the closing bracket, so "a.png" is not found in
  // "![x](a.png2)".
  const std::string pattern =
      (R"(!\[[^\]\r\n]*\]\(\s*(?:<)" + e + ">|" + e + R"((?=\s|\)))(?:\s+["'][^"'\r\n]*["'])?\s*\))").toStdString();
  auto regex = zarp::calendar::Regex::compile(pattern);
  if (!regex.ok()) return false;
  // Tool items are skipped, so an image link that occurs only in a tool's text does not count.
  for (const AgentTranscriptItem& item : items)
    if (item.role != AgentTranscriptItem::Role::tool && regex->found_in(item.text.toStdString())) return true;
  return false;
}

std::optional<QString> resolvedFile(const QString& reference, const QString& decoded, const QString& folder) {
  QString path;
  const QUrl url(reference);
  if (url.isValid() && !url.scheme().isEmpty() && reference.contains(':')) {
    if (url.scheme().toLower() != "file" || !url.isLocalFile()) return std::nullopt;
    if (!url.host().isEmpty() && url.host() != "localhost") return std::nullopt;
    path = url.path();
  } else if (decoded.startsWith('/')) {
    path = decoded;
  } else if (decoded.startsWith("~/")) {
    // mid(1) drops just the tilde: "~/a.png" adds "/a.png" to the home path.
    path = QDir::homePath() + decoded.mid(1);
  } else {
    if (folder.isEmpty()) return std::nullopt;
    path = folder + "/" + decoded;
  }
  const QString clean = QDir::cleanPath(path);
  const QFileInfo info(clean);
  // Empty when the file does not exist. Otherwise links are followed, so the caller's suffix and
  // size checks apply to the real file and not to the link's name.
  const QString real = info.canonicalFilePath();
  return real.isEmpty() ? clean : real;
}

}  // namespace

bool isImageFileExtension(const QString& extension) {
  static const QSet<QString> extensions{"png", "jpg", "jpeg", "gif", "webp", "heic", "tiff", "bmp"};
  return extensions.contains(extension.toLower());
}

std::optional<QString> markdownImageData(const QString& reference, const QList<AgentTranscriptItem>& items,
                                         const QString& workingFolder) {
  // The limit counts UTF-8 bytes, not characters.
  if (reference.isEmpty() || reference.toUtf8().size() > kImageReferenceLimit || reference.startsWith("//"))
    return std::nullopt;
  QString decoded = QUrl::fromPercentEncoding(reference.toUtf8());
  if (decoded.isEmpty()) decoded = reference;
  // The decoded form is tried only if it differs, as when "my%20a.png" is asked for and the
  // transcript has "<my a.png>".
  if (!shownAsImage(reference, items) && (decoded == reference || !shownAsImage(decoded, items))) return std::nullopt;
  const std::optional<QString> path = resolvedFile(reference, decoded, workingFolder);
  if (!path) return std::nullopt;
  const QFileInfo info(*path);
  if (!isImageFileExtension(info.suffix()) || !info.isFile() || info.size() < 1 || info.size() > kImageFileLimit)
    return std::nullopt;
  QImageReader reader(*path);
  reader.setAutoTransform(true);
  // Known before the pixels are decoded, so a 3200 by 2400 picture is read straight to 1600 by
  // 1200.
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > kImageLongestSide)
    reader.setScaledSize(size.scaled(kImageLongestSide, kImageLongestSide, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Catches pictures whose size the reader could not tell beforehand.
  if (std::max(image.width(), image.height()) > kImageLongestSide)
    image = image.scaled(kImageLongestSide, kImageLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG") || png.isEmpty() || png.size() > kImagePngLimit) return std::nullopt;
  return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

}  // namespace zarp::native_island
