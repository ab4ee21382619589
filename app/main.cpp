/*
 * Passes the arguments to runFromCommandLine and returns its result as the exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return fdpt::runFromCommandLine(argc, argv); }
