#include "zarp/notify/wall_clock_alarm.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

namespace zarp::notify {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

}  // namespace

struct WallClockAlarm::State {
  std::function<void()> ring;
  int fd = -1;
  guint watch = 0;
  GDBusConnection* system_bus = nullptr;
  guint sleep_subscription = 0;

  // Arming cancel-on-set needs an armed absolute timer; with nothing
  // pending the timer sits far in the future so clock changes still ring.
  void set(std::optional<std::int64_t> at_ms) {
    itimerspec spec{};
    if (at_ms) {
      const std::int64_t ms = *at_ms > 0 ? *at_ms : 1;
      spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
      spec.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
    } else {
      spec.it_value.tv_sec = static_cast<time_t>(1) << 40;
    }
    timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
  }

  static gboolean on_ready(gint fd, GIOCondition, gpointer self) {
    std::uint64_t expirations = 0;
    // ECANCELED: the clock was set. Either way the owner looks again.
    if (read(fd, &expirations, sizeof expirations) < 0 && errno != ECANCELED) return G_SOURCE_CONTINUE;
    static_cast<State*>(self)->ring();
    return G_SOURCE_CONTINUE;
  }

  static void on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer self) {
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep) static_cast<State*>(self)->ring();
  }
};

WallClockAlarm::WallClockAlarm(std::function<void()> ring) : state_(std::make_unique<State>()) {
  state_->ring = std::move(ring);
  state_->fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (state_->fd >= 0) {
    state_->set(std::nullopt);
    state_->watch = g_unix_fd_add(state_->fd, G_IO_IN, &State::on_ready, state_.get());
  }
  // Without a system bus (a container, a test) the wake-up is not heard; the
  // timer still rings at its time.
  state_->system_bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (state_->system_bus != nullptr)
    state_->sleep_subscription =
        g_dbus_connection_signal_subscribe(state_->system_bus, kLogind, kLogindManager, "PrepareForSleep", kLogindPath,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::on_sleep, state_.get(), nullptr);
}

WallClockAlarm::~WallClockAlarm() {
  if (state_->system_bus != nullptr) {
    g_dbus_connection_signal_unsubscribe(state_->system_bus, state_->sleep_subscription);
    g_object_unref(state_->system_bus);
  }
  if (state_->watch != 0) g_source_remove(state_->watch);
  if (state_->fd >= 0) close(state_->fd);
}

void WallClockAlarm::arm(std::optional<std::int64_t> at_ms) {
  if (state_->fd >= 0) state_->set(at_ms);
}

}  // namespace zarp::notify
