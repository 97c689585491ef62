# Links with LLVM's lld where the compiler accepts it. A test run links dozens
# of executables with debug info, and lld links them several times faster than
# GNU ld (figures in docs/benchmarks.md).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ZARP_HAVE_LLD)
if(ZARP_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
