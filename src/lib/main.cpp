/*
 * Hands the process arguments to run, which does not return.
 */
#include "lib/run.hpp"

int main(int argc, char** argv) { quorvel::run(argc, argv); }
