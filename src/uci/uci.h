#pragma once
// Program start-up and the UCI command loop.

int uciMain(int argc, char** argv);
