/*
 * Hands the command line to the application and returns its exit code.
 */
#include "app.h"

int main(int argc, char** argv) { return lumen::app::main(argc, argv); }
