// The menu-bar tab's read of the desktop's tray: one scan of 30
// StatusNotifierItems (the watcher's list, every item's properties at once,
// pictures decoded, owners looked up) against the bare D-Bus reads it is
// made of (the same calls, nothing decoded), on a private session bus with
// the tray suite's watcher and 30 items in one peer process
// (ZarpIsland/tests/tray_items/sni_items.py). And the calendar tab's view of 200 agenda items
// against the same view with none (its header alone).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDate>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include "model/calendar_tab.h"
#include "model/island_model.h"
#include "panels/tray_items/sni_tray.h"
#include "test_support.h"
#include "tray_items/own_session_bus.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

using namespace zarp;
using namespace zarp::native_island;
namespace support = zarp::native_island::testing;

namespace {
// Shared by the item script's argument, the check after the scan and the loop of bare reads, so
// the three stay in step.
constexpr int kItems = 30;

void BM_TrayScan(benchmark::State& state) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  std::size_t items = 0;
  for (auto _ : state) {
    SniScan scan = readStatusNotifierItems(bus);
    items = scan.items.size();
    benchmark::DoNotOptimize(scan);
  }
  // Checked once after the loop, outside the timing, and only for the last scan: a short list
  // would make the scan look faster than it is.
  if (items != kItems) state.SkipWithError("the tray did not list every item");
}
BENCHMARK(BM_TrayScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePropertyReads(benchmark::State& state) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  for (auto _ : state) {
    QDBusMessage ask = QDBusMessage::createMethodCall(kSniWatcherService, "/StatusNotifierWatcher",
                                                      "org.freedesktop.DBus.Properties", "Get");
    ask << QString(kSniWatcherService) << QString("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus.call(ask);
    std::vector<QDBusPendingCall> calls;
    for (int n = 0; n < kItems; ++n) {
      QDBusMessage all = QDBusMessage::createMethodCall(reply.service(), QString("/Item%1").arg(n),
                                                        "org.freedesktop.DBus.Properties", "GetAll");
      all << QString("org.kde.StatusNotifierItem");
      // All the calls are sent before the first one is waited for, so their round trips overlap
      // instead of adding up.
      calls.push_back(bus.asyncCall(all));
    }
    for (QDBusPendingCall& call : calls) call.waitForFinished();
    benchmark::DoNotOptimize(calls);
  }
}
BENCHMARK(BM_BarePropertyReads)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string agenda_snapshot(int count) {
  Json agenda = Json::array();
  const QDate today = QDate::currentDate();
  for (int i = 0; i < count; ++i) {
    // Spreads the items over seven days starting today: item 9 falls two days from now. With 200
    // items the first four days hold 29 each and the other three 28.
    const QString date = today.addDays(i % 7).toString("yyyy-MM-dd");
    // Every item spans 30 minutes and starts between 480 and 1079. Item 100 gives 700 % 600 = 100,
    // so it runs from 580 to 610. Every 23rd item, from item 0 on, is marked all-day, which makes
    // 9 of 200, and still carries its minutes.
    agenda.push_back(Json{{"id", "e" + std::to_string(i)},
                          {"title", "Agenda item " + std::to_string(i)},
                          {"date", date.toStdString()},
                          {"startMin", 480.0 + (i * 7) % 600},
                          {"endMin", 510.0 + (i * 7) % 600},
                          {"allDay", i % 23 == 0},
                          {"color", "#34c759"}});
  }
  Json s = support::base_snapshot();
  s["agenda"] = agenda;
  return dump_json(s);
}

void calendar_view(benchmark::State& state, int count) {
  // The snapshot is parsed and applied once, before the loop, so only the building of the view is
  // timed.
  IslandModel model(nullptr, nullptr);
  model.applySnapshotText(agenda_snapshot(count));
  CalendarTab tab(model);
  for (auto _ : state) benchmark::DoNotOptimize(tab.view());
}
void BM_CalendarView200(benchmark::State& state) { calendar_view(state, 200); }
void BM_CalendarViewHeader(benchmark::State& state) { calendar_view(state, 0); }
BENCHMARK(BM_CalendarView200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalendarViewHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The private bus has to be up before anything asks for sessionBus(), because Qt opens that
  // connection once and shares it across the process.
  const int daemon = zarp::native_island::testing::start_own_session_bus();
  if (daemon == 0) return 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int rc = 0;
  {
    QGuiApplication app(argc, argv);
    QProcess watcher, items;
    watcher.start(
        "/usr/bin/python3",
        {QString::fromStdString(checkout::source_path("ZarpIsland/tests/tray_items/sni_watcher.py").string())});
    // Looks for the watcher's name every 100 ms, for about 10 seconds of sleeping at most, so that
    // the items normally find a watcher to register with. If time runs out, the start goes on
    // regardless.
    for (int i = 0; i < 100 && !QDBusConnection::sessionBus().interface()->isServiceRegistered(kSniWatcherService); ++i)
      QThread::msleep(100);
    items.start("/usr/bin/python3",
                {QString::fromStdString(checkout::source_path("ZarpIsland/tests/tray_items/sni_items.py").string()),
                 QString::number(kItems)});
    // The script's first output serves as its ready signal. If none comes within 20 seconds, the
    // benchmarks are skipped, but the processes and the bus are still shut down.
    if (!items.waitForReadyRead(20000)) rc = 1;
    if (rc == 0) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
    // kill() only sends the signal, so both processes are then waited for; this also keeps a
    // QProcess from being destroyed while its child still runs.
    items.kill();
    watcher.kill();
    items.waitForFinished();
    watcher.waitForFinished();
  }
  zarp::native_island::testing::stop_own_session_bus_and_exit(daemon, rc);
}
