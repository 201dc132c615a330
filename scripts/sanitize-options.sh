# Sourced by the scripts that run the sanitized test tree (test.sh, update-goldens.sh and the lane and
# processor-pair runners in tests/support/): the sanitizers' run-time options, each kept when already
# set ($root is the source tree).
#
# intercept_tls_get_addr=0: the address checker records the dynamic thread-local blocks of libraries
# loaded at run time, and takes a block that starts 16 bytes into a page for one with a header in
# front giving its bounds. With this C library that header is the checker's own chunk header, so now
# and then (the page engine's threads have many such blocks) the leak check at exit scanned from a
# bogus address and its tracer died of signal 11 after every test had passed. The blocks are heap
# the threads' own thread-local areas point to, and are scanned as such without the interception.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
