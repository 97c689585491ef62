/*
 * Places tasks as nodes on a plane and links them with paths. build_world_layout orders the tasks
 * by priority, splits them with task_zone and calls pack_zone for zone-local points and edges,
 * unless the cache already holds them for the same ids and radii. It then moves the points to
 * world positions, renumbers the edges for the joint node list and adds the bridges between zones.
 * The scatter comes from a hash of each task's id, so the same tasks in the same order land in the
 * same places.
 */
#include "map/map_world.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

#include "shared/operations.h"

namespace zarp::native_island {

namespace {

struct ZoneTemplate {
  QRectF rect;
  int columns;
};
// Indexed by the zone number from task_zone. pack_zone reads just the sizes and column counts; the
// positions used for drawing are the origins in build_world_layout, so a moved corner has to be
// changed there too.
const std::array<ZoneTemplate, kMapZones> kTemplates{{
    {QRectF(30, 36, 360, 290), 3},
    {QRectF(440, 160, 236, 310), 2},
    {QRectF(70, 370, 290, 140), 3},
}};

// The smallest cell height: rows never get flatter than this.
constexpr double kMinCellHeight = 136.0 / 3.0;

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

PackingCache& PackingCache::shared() {
  static PackingCache cache;
  return cache;
}

void PackingCache::clear() {
  keys = {};
  regions = {};
  packs = 0;
}

int task_zone(const IslandTask& task) {
  // A task with no overdue value counts as not overdue.
  if (task.overdue.value_or(false)) return 2;
  return task.today ? 0 : 1;
}

double node_radius(std::int64_t priority) {
  // Gives radii from 9 at priority 1 or less to 18 at priority 4 or more.
  return 3.0 * static_cast<double>(std::clamp<std::int64_t>(priority, 1, 4)) + 6;
}

PackedRegion pack_zone(int zone, const std::vector<const IslandTask*>& tasks) {
  const auto& tpl = kTemplates[static_cast<std::size_t>(zone)];
  const int n = static_cast<int>(tasks.size());
  const int columns = tpl.columns;
  // Division rounded up: 7 tasks in 3 columns take 3 rows. An empty zone still gets one row, which
  // keeps the next division valid.
  const int rows = std::max(1, (n + columns - 1) / columns);
  const double w = tpl.rect.width() / columns;
  // In the first zone 6 rows share 272 points at 45.33 each and just fit. A seventh row stays at
  // 45.33, so the region grows to 335.33 points.
  const double h = std::max(kMinCellHeight, (tpl.rect.height() - 18) / rows);
  PackedRegion region;
  region.size = QSizeF(tpl.rect.width(), std::max(tpl.rect.height(), h * rows + 18));
  for (int k = 0; k < n; ++k) {
    const int r = k / columns, c = k - r * columns;
    const std::uint32_t hash = stable_hash(tasks[static_cast<std::size_t>(k)]->id);
    // Odd rows shift right and even rows slightly left, which makes the brick pattern. The hash
    // adds at most 0.15 of a cell either way, so x stays between 0.29 and 0.83 of its cell.
    const double x = w * (c + 0.5) + w * (r % 2 == 1 ? 0.18 : -0.06) + w * 0.3 * ((hash % 13) / 12.0 - 0.5);
    const std::int32_t shifted = static_cast<std::int32_t>(hash) >> 4;
    // The remainder runs from -12 to 12, so the y offset runs from -0.375 to +0.125 of the cell
    // height and the point stays in its row.
    const int s = shifted % 13;  // truncating: negative hashes nudge upwards
    const double y = h * (r + 0.5) + h * 0.25 * (s / 12.0 - 0.5);
    region.points.emplace_back(x, y);
  }
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < n; ++i) {
    std::vector<std::pair<double, int>> nearest;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      nearest.emplace_back(
          distance(region.points[static_cast<std::size_t>(i)], region.points[static_cast<std::size_t>(j)]), j);
      // Sorting pairs puts equal distances in index order, so ties resolve the same way on each
      // run. Trimming after each insert keeps the two nearest.
      std::sort(nearest.begin(), nearest.end());
      if (nearest.size() > 2) nearest.pop_back();
    }
    for (const auto& [d, j] : nearest) {
      // The smaller index goes first in the key, so two tasks that are each other's neighbours get
      // one edge, not two.
      if (seen.insert({std::min(i, j), std::max(i, j)}).second) region.edges.emplace_back(i, j);
    }
  }
  return region;
}

IslandWorldLayout build_world_layout(const std::vector<IslandTask>& tasks, PackingCache& cache) {
  std::vector<const IslandTask*> sorted;
  sorted.reserve(tasks.size());
  for (const auto& t : tasks) sorted.push_back(&t);
  // The sort must be stable: tasks of equal priority keep their incoming order, and that order is
  // part of the cache key.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const IslandTask* a, const IslandTask* b) { return a->priority > b->priority; });
  std::array<std::vector<const IslandTask*>, kMapZones> zones;
  for (const auto* t : sorted) zones[static_cast<std::size_t>(task_zone(*t))].push_back(t);

  std::array<const PackedRegion*, kMapZones> regions{};
  for (std::size_t z = 0; z < kMapZones; ++z) {
    std::vector<PackingKey> keys;
    keys.reserve(zones[z].size());
    for (const auto* t : zones[z]) keys.push_back({t->id, node_radius(t->priority)});
    // The check for a stored region matters for an empty zone: its empty key list equals the
    // cache's initial one, though nothing has been packed yet.
    if (!(keys == cache.keys[z] && cache.regions[z])) {
      cache.regions[z] = pack_zone(static_cast<int>(z), zones[z]);
      cache.keys[z] = std::move(keys);
      ++cache.packs;
    }
    regions[z] = &*cache.regions[z];
  }

  IslandWorldLayout layout;
  // The third zone moves down as the first one grows: a height of 290 gives y = 370, and 335.33
  // gives 415.33.
  const std::array<QPointF, kMapZones> origins{QPointF(30, 36), QPointF(440, 160),
                                               QPointF(70, std::max(370.0, 36 + regions[0]->size.height() + 44))};
  // Where each zone's nodes start in the joint list; added to the zone-local edge indices below.
  std::array<int, kMapZones> first{};
  for (std::size_t z = 0; z < kMapZones; ++z) {
    layout.zones[z] = QRectF(origins[z], regions[z]->size);
    first[z] = static_cast<int>(layout.nodes.size());
    for (std::size_t k = 0; k < zones[z].size(); ++k) {
      const auto* t = zones[z][k];
      layout.nodes.push_back({*t, origins[z] + regions[z]->points[k], static_cast<int>(z), node_radius(t->priority)});
    }
  }
  for (std::size_t z = 0; z < kMapZones; ++z) {
    for (const auto& [a, b] : regions[z]->edges) layout.connections.emplace_back(first[z] + a, first[z] + b);
  }
  // One bridge from the first zone to each of the others, between their closest pair of nodes. An
  // empty zone on either side gets none, so best is set whenever it is read.
  for (std::size_t target : {1u, 2u}) {
    if (zones[0].empty() || zones[target].empty()) continue;
    std::optional<std::pair<int, int>> best;
    double bestDistance = 0;
    for (int u = first[0]; u < first[0] + static_cast<int>(zones[0].size()); ++u) {
      for (int v = first[target]; v < first[target] + static_cast<int>(zones[target].size()); ++v) {
        const double d =
            distance(layout.nodes[static_cast<std::size_t>(u)].point, layout.nodes[static_cast<std::size_t>(v)].point);
        if (!best || d < bestDistance) {
          best = {u, v};
          bestDistance = d;
        }
      }
    }
    layout.connections.push_back(*best);
  }
  return layout;
}

QRectF world_bounds(const IslandWorldLayout& layout) {
  QRectF out = layout.zones[0];
  for (const auto& z : layout.zones) out = out.united(z);
  return out;
}

QSizeF map_world_size(const std::array<QRectF, kMapZones>& zones) {
  QRectF u = zones[0];
  for (const auto& z : zones) u = u.united(z);
  // The fallback leads to the minimum below: 676 + 24 = 700 and 510 + 30 = 540.
  if (u.isNull()) u = QRectF(0, 0, 676, 510);
  return QSizeF(std::max(u.right() + 24, 700.0), std::max(u.bottom() + 30, 540.0));
}

std::optional<int> map_arrow_target(const std::vector<WorldNode>& nodes, int current, double dx, double dy) {
  if (current < 0 || current >= static_cast<int>(nodes.size())) return std::nullopt;
  const QPointF from = nodes[static_cast<std::size_t>(current)].point;
  std::optional<int> best;
  double bestScore = 0;
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
    const QPointF off = nodes[static_cast<std::size_t>(i)].point - from;
    const double along = dx * off.x() + dy * off.y();
    // Drops nodes behind or level with the current one, and the current node itself, whose offset
    // is zero.
    if (along <= 4.0) continue;
    const double across = std::abs(dx * off.y() - dy * off.x());
    // Sideways distance costs extra. Going right, a node at offset (60, 40) scores 60 + 88 = 148
    // and loses to one at (140, 0), which scores 140.
    const double score = along + 2.2 * across;
    if (!best || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace zarp::native_island
