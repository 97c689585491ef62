#include "builder/app_run.h"
#include "entry/entry.h"

int main(int argc, char** argv) {
  zarp::entry::prepare_process();
  return zarp::entry::dispatch_startup(argc, argv, [](int c, char** v) { zarp::builder::app_run(c, v); });
}
