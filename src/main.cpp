/*
 * Hands control to app_main, which never returns to main.
 */
#include "lib/startup.h"

int main(int argc, char** argv) { app::app_main(argc, argv); }
