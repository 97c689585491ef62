#include "zarp/app/builder/app_run.h"
#include "zarp/app/data_dir/data_dir.h"
#include "zarp/app/entry/entry.h"
#include "zarp/base/fs.h"
#include "zarp/cloud_queue/queue_copy.h"
#include "zarp/credentials/store.h"
#include "zarp/db/main_database.h"

int main(int argc, char** argv) {
  // Before any thread: what WebKit, the graphics driver and other libraries
  // create without a mode of their own stays private too.
  zarp::make_new_files_private();
  zarp::entry::prepare_process();
  zarp::entry::prepare_qml_cache_folder();
  // Every process finds the data folder of the credential store and the main
  // database, also the sub-commands that never run the set-up hook.
  zarp::credentials::set_data_folder_resolver(zarp::data_dir::current_data_dir);
  zarp::db::set_data_folder_resolver(zarp::data_dir::current_data_dir);
  // The schema step moves older queue copies into the change queue's rows.
  zarp::db::set_queue_copy_migrator([](zarp::db::sqlite::Connection& conn, const std::string& owner) {
    return zarp::cloud_queue::migrate_queue_copy(conn, owner);
  });
  return zarp::entry::dispatch_startup(argc, argv, [](int c, char** v) { zarp::builder::app_run(c, v); });
}
