// The fuzz targets' checks, built into the test support library so that the corpus replay
// test runs the very code the fuzzers run.
#include "fuzz/key_decoder_check.cpp"
#include "fuzz/line_entry_check.cpp"
#include "fuzz/prompted_input_check.cpp"
#include "fuzz/whole_run_check.cpp"
