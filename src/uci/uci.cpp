#include "uci/uci.h"

int uciMain(int, char**) { return 1; }
