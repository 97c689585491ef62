/*
 * Gives GTK's and Qt's windows the same class and icon, derived from the application identifier.
 * Both functions look for installed PNGs beside the program first and fall back to the icon theme
 * by the identifier's name. Each must run before its toolkit's windows are created to cover them
 * all.
 */
#include "desktop_identity.h"

#include <gtk/gtk.h>
#include <QApplication>
#include <QIcon>

#include <filesystem>
#include <vector>

namespace zarp::shell {

namespace {

// The installed icon's PNGs beside the program, largest first; none when the
// program does not run from an installed tree.
std::vector<std::filesystem::path> installed_icons(const std::string& identifier, const std::string& program) {
  // <prefix>/bin/zarp-calendar → <prefix>/share/icons/hicolor/<size>/apps/<identifier>.png
  const auto hicolor = std::filesystem::path(program).parent_path().parent_path() / "share" / "icons" / "hicolor";
  std::vector<std::filesystem::path> found;
  // Passing an error code keeps is_regular_file from throwing; a size that cannot be examined is
  // just left out.
  std::error_code error;
  for (const char* size : {"256x256", "128x128", "32x32"}) {
    auto file = hicolor / size / "apps" / (identifier + ".png");
    if (std::filesystem::is_regular_file(file, error)) found.push_back(std::move(file));
  }
  return found;
}

}  // namespace

void set_gtk_window_identity(const std::string& identifier, const std::string& program) {
  if (identifier.empty()) return;
  gdk_set_program_class(identifier.c_str());
  GList* pixbufs = nullptr;
  for (const auto& file : installed_icons(identifier, program))
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr)) pixbufs = g_list_append(pixbufs, pixbuf);
  // Still null when no file was found or none could be loaded; both cases use the theme.
  if (pixbufs != nullptr) {
    gtk_window_set_default_icon_list(pixbufs);
    // GTK holds its own references to the default icons, so the list and our references are
    // released.
    g_list_free_full(pixbufs, g_object_unref);
  } else {
    gtk_window_set_default_icon_name(identifier.c_str());
  }
}

void set_qt_window_identity(const std::string& identifier, const std::string& program) {
  if (identifier.empty()) return;
  // Qt's X11 windows take their class from the application name.
  QCoreApplication::setApplicationName(QString::fromStdString(identifier));
  QIcon icon;
  for (const auto& file : installed_icons(identifier, program)) icon.addFile(QString::fromStdString(file.string()));
  // The theme may lack the icon too; the check below then leaves the application's icon as it was.
  if (icon.isNull()) icon = QIcon::fromTheme(QString::fromStdString(identifier));
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

}  // namespace zarp::shell
