/* The GTK window the front-context test reads through AT-SPI: a title, a
 * label, a text view whose word "Tickets" is selected and focused, and a
 * password entry. With a number argument the text view holds that many
 * further lines (the benchmark's large window). Every change of the text view's text is printed as one
 * line "TEXT <text with \n as \\n>"; "READY" once the window is mapped. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void print_text(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  fputs("TEXT ", stdout);
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') fputs("\\n", stdout);
    else fputc(*c, stdout);
  }
  fputc('\n', stdout);
  fflush(stdout);
  g_free(text);
}

static gboolean announce(gpointer view) {
  gtk_widget_grab_focus(GTK_WIDGET(view));
  puts("READY");
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Trip notes");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Packing list"), FALSE, FALSE, 0);
  GtkWidget* view = gtk_text_view_new();
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GString* content = g_string_new("Passport\nTickets for Friday");
  const int extra = argc > 1 ? atoi(argv[1]) : 0;
  for (int i = 0; i < extra; ++i) g_string_append_printf(content, "\nLine %d of the packing list", i + 1);
  gtk_text_buffer_set_text(buffer, content->str, -1);
  g_string_free(content, TRUE);
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_offset(buffer, &from, 9);
  gtk_text_buffer_get_iter_at_offset(buffer, &to, 16);
  gtk_text_buffer_select_range(buffer, &from, &to);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  GtkWidget* password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  gtk_entry_set_text(GTK_ENTRY(password), "hunter2secret");
  gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);
  g_signal_connect(buffer, "changed", G_CALLBACK(print_text), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  g_timeout_add(300, announce, view);
  gtk_main();
  return 0;
}
