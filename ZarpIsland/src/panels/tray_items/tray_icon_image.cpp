/*
 * Turns a folder and a bare icon name into a picture of the requested size, trying a PNG first and
 * then an SVG. Both files come through one size-limited read. The PNG's declared dimensions are
 * checked before decoding, while the SVG is rewritten token by token, and only the rewritten bytes
 * reach the renderer. A failure at any step gives a null image or an empty optional, and no state
 * is kept between calls.
 */
#include "panels/tray_items/tray_icon_image.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "shared/foreign_file.h"

namespace zarp::native_island {

namespace {

bool isLinkAttribute(const QXmlStreamAttribute& attribute) {
  return attribute.name() == QLatin1String("href");  // plain or in the xlink namespace
}

bool isEmbeddedPicture(QStringView href) {
  return href.startsWith(QLatin1String("data:image/png;")) || href.startsWith(QLatin1String("data:image/jpeg;"));
}

// A style value that points outside the document: url(...) to anything but
// "#id", or an @import.
bool reachesOutside(QStringView css) {
  // One outside target condemns the whole value: with "url(#a) url(b.png)" the first passes, the
  // loop goes on past its four characters, and the second returns true. Spaces and one opening
  // quote are stripped first, so "url( '#a')" still counts as internal.
  if (css.contains(QLatin1String("@import"), Qt::CaseInsensitive)) return true;
  for (qsizetype at = css.indexOf(QLatin1String("url(")); at >= 0; at = css.indexOf(QLatin1String("url("), at + 4)) {
    QStringView rest = css.mid(at + 4).trimmed();
    if (rest.startsWith('"') || rest.startsWith('\'')) rest = rest.mid(1);
    if (!rest.startsWith('#')) return true;
  }
  return false;
}

std::optional<QByteArray> readIconFile(const QString& path) {
  // Asking for one byte beyond the limit tells a file of exactly the limit, which is accepted,
  // from a longer one, which would otherwise look the same once cut.
  auto bytes = readForeignFile(QFile::encodeName(path).toStdString(), kTrayIconFileLimit + 1);
  if (!bytes || static_cast<qint64>(bytes->size()) > kTrayIconFileLimit) return std::nullopt;
  return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

QImage pngIcon(const QByteArray& bytes, int size) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, "png");
  const QSize declared = reader.size();
  // A picture that claims more than a large icon's pixels is not decoded.
  if (!declared.isValid() || declared.width() > 1024 || declared.height() > 1024) return {};
  const QImage image = reader.read();
  // The aspect ratio is kept, so a 64 × 32 picture asked for at 44 comes back as 44 × 22, not as a
  // square.
  return image.isNull() ? image : image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage svgIcon(const QByteArray& bytes, int size) {
  const std::optional<QByteArray> clean = svgWithoutOutsideReferences(bytes);
  if (!clean) return {};
  QSvgRenderer renderer(*clean);
  if (!renderer.isValid()) return {};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so it must be cleared before anything is painted over
  // it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

}  // namespace

std::optional<QByteArray> svgWithoutOutsideReferences(const QByteArray& svg) {
  QXmlStreamReader in(svg);
  QByteArray out;
  QXmlStreamWriter writer(&out);
  int skipping = 0;  // depth inside a dropped element
  while (!in.atEnd()) {
    const QXmlStreamReader::TokenType token = in.readNext();
    // Refusing both tokens means no document that declares or relies on its own entities is
    // rewritten.
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return std::nullopt;
    if (token == QXmlStreamReader::Invalid) break;
    if (skipping > 0) {
      if (token == QXmlStreamReader::StartElement) ++skipping;
      else if (token == QXmlStreamReader::EndElement) --skipping;
      continue;
    }
    if (token == QXmlStreamReader::StartElement) {
      const QStringView name = in.name();
      QXmlStreamAttributes kept;
      bool drop = false;
      for (const QXmlStreamAttribute& attribute : in.attributes()) {
        if (isLinkAttribute(attribute)) {
          const QStringView href = attribute.value().trimmed();
          // An image needs embedded data, so even "#id" fails for it; other elements need "#id".
          // An <a> linking to a page loses only the attribute, while a <use> of "other.svg#x" is
          // dropped with its children.
          if (name == QLatin1String("image") ? !isEmbeddedPicture(href) : !href.startsWith('#')) {
            // A picture or a <use> without its link means nothing: it goes too.
            drop = drop || name == QLatin1String("image") || name == QLatin1String("use");
            continue;
          }
        }
        if (reachesOutside(attribute.value())) continue;
        kept.append(attribute);
      }
      if (drop || name == QLatin1String("script") || name == QLatin1String("foreignObject")) {
        // The matching end tag brings the count back to 0 and is itself swallowed, so the writer
        // never gets an end without its start.
        skipping = 1;
        continue;
      }
      // Copied into strings because the reader's views do not outlast its next read, and the style
      // branch below reads on.
      const QString element = name.toString(), uri = in.namespaceUri().toString();
      const QXmlStreamNamespaceDeclarations spaces = in.namespaceDeclarations();
      if (element == QLatin1String("style")) {
        // A style sheet is kept only when it points nowhere outside.
        const QString css = in.readElementText(QXmlStreamReader::SkipChildElements);
        if (in.hasError()) return std::nullopt;
        // readElementText has already consumed the end tag, so a plain continue drops the sheet
        // without touching the skip count.
        if (reachesOutside(css)) continue;
        writer.writeStartElement(uri, element);
        writer.writeAttributes(kept);
        writer.writeCharacters(css);
        writer.writeEndElement();
        continue;
      }
      writer.writeStartElement(uri, element);
      for (const QXmlStreamNamespaceDeclaration& ns : spaces)
        writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
      writer.writeAttributes(kept);
    } else if (token == QXmlStreamReader::EndElement) {
      writer.writeEndElement();
    } else if (token == QXmlStreamReader::Characters) {
      writer.writeCharacters(in.text().toString());
    }
  }
  // Malformed or truncated input ends here, so a partly written document is never returned.
  if (in.hasError()) return std::nullopt;
  return out;
}

QImage trayThemeIcon(const QString& folder, const QString& name, int size) {
  // Without a slash or a leading dot, the name cannot step out of the folder.
  if (folder.isEmpty() || name.isEmpty() || name.contains('/') || name.startsWith('.')) return {};
  if (const auto png = readIconFile(folder + "/" + name + ".png")) {
    // A PNG that cannot be decoded falls through to the SVG of the same name.
    if (QImage image = pngIcon(*png, size); !image.isNull()) return image;
  }
  if (const auto svg = readIconFile(folder + "/" + name + ".svg")) return svgIcon(*svg, size);
  return {};
}

}  // namespace zarp::native_island
