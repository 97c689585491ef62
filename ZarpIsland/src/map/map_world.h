// The task map's world: the snapshot's tasks sorted into three zones
// (today, this week, due), each zone packed into a loose brick grid, nodes
// linked to their nearest neighbours and the today zone bridged to the
// others. Packing is cached per zone, keyed by the zone's ordered task ids
// and radii, so a snapshot that changes only titles or notes keeps every
// place where it was. Main thread only.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/snapshot.h"

namespace zarp::native_island {

inline constexpr int kMapZones = 3;

struct WorldNode {
  IslandTask task;
  QPointF point;  // world points, y grows downwards
  int zone = 0;
  double radius = 0;
};

struct IslandWorldLayout {
  std::array<QRectF, kMapZones> zones;
  std::vector<WorldNode> nodes;
  // Paths to draw, as indices into `nodes` (from, to).
  std::vector<std::pair<int, int>> connections;
};

struct PackingKey {
  std::string id;
  double radius = 0;
  friend bool operator==(const PackingKey&, const PackingKey&) = default;
};

struct PackedRegion {
  std::vector<QPointF> points;  // zone-local, one per task in zone order
  std::vector<std::pair<int, int>> edges;
  QSizeF size;
};

class PackingCache {
 public:
  static PackingCache& shared();
  std::array<std::vector<PackingKey>, kMapZones> keys;
  std::array<std::optional<PackedRegion>, kMapZones> regions;
  int packs = 0;  // how many zones were packed (not taken from the cache)
  void clear();
};

// 0 today, 1 this week, 2 due (overdue wins over today).
int task_zone(const IslandTask& task);
// 3 × priority + 6, the priority clamped to 1…4.
double node_radius(std::int64_t priority);
PackedRegion pack_zone(int zone, const std::vector<const IslandTask*>& tasks);

IslandWorldLayout build_world_layout(const std::vector<IslandTask>& tasks,
                                     PackingCache& cache = PackingCache::shared());
// The union of the zone rectangles.
QRectF world_bounds(const IslandWorldLayout& layout);
// The drawn extent: the zones plus a margin, at least 700 × 540.
QSizeF map_world_size(const std::array<QRectF, kMapZones>& zones);

// The arrow keys' walk: from `current` in direction (dx, dy), the node
// ahead (more than 4 points along) with the smallest along + 2.2 × across;
// the earlier node wins a tie. None when nothing lies ahead.
std::optional<int> map_arrow_target(const std::vector<WorldNode>& nodes, int current, double dx, double dy);

}  // namespace zarp::native_island
