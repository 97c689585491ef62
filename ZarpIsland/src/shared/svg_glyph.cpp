#include "shared/svg_glyph.h"

#include <QFile>
#include <QMutex>
#include <QPainterPathStroker>
#include <QTransform>
#include <QXmlStreamReader>
#include <cmath>
#include <numbers>
#include <optional>

namespace zarp::native_island {

namespace errors {
inline constexpr const char* kBadPathData = "The icon's path data cannot be read.";
inline constexpr const char* kNotAnIcon = "The icon file is not an SVG icon.";
}  // namespace errors

namespace {

// Reads numbers and command letters off SVG path data.
class PathTokens {
 public:
  explicit PathTokens(const QString& text) : s_(text) {}

  void skip() {
    while (i_ < s_.size() && (s_[i_].isSpace() || s_[i_] == ',')) ++i_;
  }
  bool atEnd() {
    skip();
    return i_ >= s_.size();
  }
  std::optional<QChar> command() {
    skip();
    if (i_ < s_.size() && s_[i_].isLetter() && s_[i_] != 'e' && s_[i_] != 'E') return s_[i_++];
    return std::nullopt;
  }
  bool numberNext() {
    skip();
    return i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == '-' || s_[i_] == '+' || s_[i_] == '.');
  }
  std::optional<double> number() {
    skip();
    const qsizetype start = i_;
    if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) ++i_;
    bool dot = false, digits = false;
    while (i_ < s_.size() && (s_[i_].isDigit() || (s_[i_] == '.' && !dot))) {
      if (s_[i_] == '.') dot = true;
      else digits = true;
      ++i_;
    }
    if (digits && i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) ++i_;
      while (i_ < s_.size() && s_[i_].isDigit()) ++i_;
    }
    if (!digits) return std::nullopt;
    bool ok = false;
    const double v = s_.mid(start, i_ - start).toDouble(&ok);
    return ok ? std::optional(v) : std::nullopt;
  }
  // Arc flags may be written without separators ("a1 1 0 011 1").
  std::optional<bool> flag() {
    skip();
    if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) return s_[i_++] == '1';
    return std::nullopt;
  }

 private:
  const QString& s_;
  qsizetype i_ = 0;
};

// An elliptical arc from the current point to `to`, as cubic pieces
// (endpoint to centre parametrisation).
void arc_to(QPainterPath& path, QPointF from, double rx, double ry, double angleDeg, bool large, bool sweep,
            QPointF to) {
  if (from == to) return;
  rx = std::abs(rx), ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const double phi = angleDeg * std::numbers::pi / 180, c = std::cos(phi), s = std::sin(phi);
  const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
  const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double k = std::sqrt(std::max(0.0, num / den));
  if (large == sweep) k = -k;
  const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
  const double cx = c * cx1 - s * cy1 + (from.x() + to.x()) / 2, cy = s * cx1 + c * cy1 + (from.y() + to.y()) / 2;
  const double t1 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  double dt = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - t1;
  if (sweep && dt < 0) dt += 2 * std::numbers::pi;
  if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
  // On the unit circle (y down, so Qt's counter-clockwise angles are negated),
  // then placed on the ellipse.
  QPainterPath unit;
  unit.moveTo(std::cos(t1), std::sin(t1));
  unit.arcTo(QRectF(-1, -1, 2, 2), -t1 * 180 / std::numbers::pi, -dt * 180 / std::numbers::pi);
  const QTransform place = QTransform().translate(cx, cy).rotate(angleDeg).scale(rx, ry);
  const QPainterPath placed = place.map(unit);
  for (int e = 1; e < placed.elementCount(); ++e) {
    const auto el = placed.elementAt(e);
    if (el.type == QPainterPath::CurveToElement) {
      const auto a = placed.elementAt(e + 1), b = placed.elementAt(e + 2);
      path.cubicTo(QPointF(el.x, el.y), QPointF(a.x, a.y), e + 2 == placed.elementCount() - 1 ? to : QPointF(b.x, b.y));
      e += 2;
    } else if (el.type == QPainterPath::LineToElement) {
      path.lineTo(el.x, el.y);
    }
  }
}

double attr(const QXmlStreamAttributes& a, const char* name) { return a.value(QLatin1String(name)).toDouble(); }

QPainterPath points_path(const QString& points, bool close) {
  QPainterPath path;
  PathTokens t(points);
  bool first = true;
  while (!t.atEnd()) {
    const auto x = t.number(), y = t.number();
    if (!x || !y) break;
    if (first) path.moveTo(*x, *y);
    else path.lineTo(*x, *y);
    first = false;
  }
  if (close) path.closeSubpath();
  return path;
}

}  // namespace

Result<QPainterPath> svg_path_data(const QString& data) {
  QPainterPath path;
  PathTokens t(data);
  QPointF cur, start, lastControl;
  QChar cmd, prev;
  while (!t.atEnd()) {
    if (auto c = t.command()) cmd = *c;
    else if (cmd.isNull() || !t.numberNext()) return fail(errors::kBadPathData);
    const bool rel = cmd.isLower();
    const QPointF base = rel ? cur : QPointF();
    const auto num = [&]() { return t.number(); };
    const auto point = [&]() -> std::optional<QPointF> {
      const auto x = num(), y = num();
      if (!x || !y) return std::nullopt;
      return base + QPointF(*x, *y);
    };
    switch (cmd.toUpper().unicode()) {
      case 'M': {
        const auto p = point();
        if (!p) return fail(errors::kBadPathData);
        path.moveTo(*p);
        cur = start = *p;
        cmd = rel ? 'l' : 'L';  // further pairs are lines
        break;
      }
      case 'L': {
        const auto p = point();
        if (!p) return fail(errors::kBadPathData);
        path.lineTo(cur = *p);
        break;
      }
      case 'H': {
        const auto x = num();
        if (!x) return fail(errors::kBadPathData);
        path.lineTo(cur = QPointF(rel ? cur.x() + *x : *x, cur.y()));
        break;
      }
      case 'V': {
        const auto y = num();
        if (!y) return fail(errors::kBadPathData);
        path.lineTo(cur = QPointF(cur.x(), rel ? cur.y() + *y : *y));
        break;
      }
      case 'C': {
        const auto a = point(), b = point(), p = point();
        if (!a || !b || !p) return fail(errors::kBadPathData);
        path.cubicTo(*a, *b, *p);
        lastControl = *b, cur = *p;
        break;
      }
      case 'S': {
        const auto b = point(), p = point();
        if (!b || !p) return fail(errors::kBadPathData);
        const QPointF a = QStringLiteral("CcSs").contains(prev) ? 2 * cur - lastControl : cur;
        path.cubicTo(a, *b, *p);
        lastControl = *b, cur = *p;
        break;
      }
      case 'Q': {
        const auto a = point(), p = point();
        if (!a || !p) return fail(errors::kBadPathData);
        path.quadTo(*a, *p);
        lastControl = *a, cur = *p;
        break;
      }
      case 'T': {
        const auto p = point();
        if (!p) return fail(errors::kBadPathData);
        const QPointF a = QStringLiteral("QqTt").contains(prev) ? 2 * cur - lastControl : cur;
        path.quadTo(a, *p);
        lastControl = a, cur = *p;
        break;
      }
      case 'A': {
        const auto rx = num(), ry = num(), angle = num();
        const auto large = t.flag(), sweep = t.flag();
        const auto p = point();
        if (!rx || !ry || !angle || !large || !sweep || !p) return fail(errors::kBadPathData);
        arc_to(path, cur, *rx, *ry, *angle, *large, *sweep, *p);
        cur = *p;
        break;
      }
      case 'Z':
        path.closeSubpath();
        cur = start;
        break;
      default: return fail(errors::kBadPathData);
    }
    prev = cmd;
  }
  return path;
}

Result<QPainterPath> lucide_outline(const QByteArray& svg) {
  QXmlStreamReader xml(svg);
  QPainterPath shapes;
  bool sawSvg = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    const auto a = xml.attributes();
    if (name == QLatin1String("svg")) {
      sawSvg = true;
    } else if (name == QLatin1String("path")) {
      auto p = svg_path_data(a.value(QLatin1String("d")).toString());
      if (!p) return p.failure();
      shapes.addPath(*p);
    } else if (name == QLatin1String("circle")) {
      const double r = attr(a, "r");
      shapes.addEllipse(QPointF(attr(a, "cx"), attr(a, "cy")), r, r);
    } else if (name == QLatin1String("ellipse")) {
      shapes.addEllipse(QPointF(attr(a, "cx"), attr(a, "cy")), attr(a, "rx"), attr(a, "ry"));
    } else if (name == QLatin1String("line")) {
      shapes.moveTo(attr(a, "x1"), attr(a, "y1"));
      shapes.lineTo(attr(a, "x2"), attr(a, "y2"));
    } else if (name == QLatin1String("polyline") || name == QLatin1String("polygon")) {
      shapes.addPath(points_path(a.value(QLatin1String("points")).toString(), name == QLatin1String("polygon")));
    } else if (name == QLatin1String("rect")) {
      const QRectF r(attr(a, "x"), attr(a, "y"), attr(a, "width"), attr(a, "height"));
      const double rx = a.hasAttribute(QLatin1String("rx")) ? attr(a, "rx") : attr(a, "ry");
      const double ry = a.hasAttribute(QLatin1String("ry")) ? attr(a, "ry") : rx;
      if (rx > 0 || ry > 0) shapes.addRoundedRect(r, rx, ry);
      else shapes.addRect(r);
    }
  }
  if (xml.hasError() || !sawSvg) return fail(errors::kNotAnIcon);
  // Lucide draws every shape as a 2-point stroke with round ends and joins.
  QPainterPathStroker stroker;
  stroker.setWidth(2);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(shapes).simplified();
}

QHash<QString, QString> parse_symbol_table(const QByteArray& text) {
  QHash<QString, QString> table;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 2 || fields[0].trimmed().isEmpty() || fields[1].trimmed().isEmpty()) continue;
    table.insert(QString::fromUtf8(fields[0].trimmed()), QString::fromUtf8(fields[1].trimmed()));
  }
  return table;
}

const QHash<QString, QString>& symbol_table() {
  static const QHash<QString, QString> table = [] {
    QFile file(":/zarp/glyphs/symbols.tsv");
    return file.open(QIODevice::ReadOnly) ? parse_symbol_table(file.readAll()) : QHash<QString, QString>();
  }();
  return table;
}

QPainterPath symbol_outline(const QString& symbolName) {
  static QMutex lock;
  static QHash<QString, QPainterPath> cache;
  const QMutexLocker locked(&lock);
  if (auto hit = cache.constFind(symbolName); hit != cache.cend()) return *hit;
  QPainterPath outline;
  if (const auto file = symbol_table().value(symbolName); !file.isEmpty()) {
    QFile svg(":/zarp/glyphs/lucide/" + file + ".svg");
    if (svg.open(QIODevice::ReadOnly))
      if (auto read = lucide_outline(svg.readAll())) outline = *read;
  }
  cache.insert(symbolName, outline);
  return outline;
}

}  // namespace zarp::native_island
