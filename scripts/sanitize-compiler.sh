# Sourced by the scripts that configure a sanitizer tree (test.sh, tsan.sh, update-goldens.sh): the
# compiler those trees build with. clang, where g++ 12 gives each of the undefined-behaviour checks'
# ~180,000 records a red zone of its own that every sanitized process registers at its start and
# scans at its exit, and compiles the test tree in about half the processor time (figures in
# docs/testing.md, "The sanitizer trees' compiler"). YARO_SANITIZE_CC / YARO_SANITIZE_CXX name
# others (gcc / g++); a tree configured before with another compiler is configured afresh.
sanitize_compilers=(-DCMAKE_C_COMPILER="${YARO_SANITIZE_CC:-clang}" -DCMAKE_CXX_COMPILER="${YARO_SANITIZE_CXX:-clang++}")
