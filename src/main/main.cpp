#include "main/app_main.h"

int main(int argc, char** argv) { zorvi::app_main(argc, argv); }
