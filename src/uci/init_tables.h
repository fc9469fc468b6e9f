#pragma once
// Start-up shared by the engine, its tools, the benchmarks and the tests.

// Fills every precomputed table (the first call only; they are read-only afterwards). A program
// that searches makes its pool after it (createThreadPool); the transposition table is not among
// the tables: an engine record or a tool owns its own.
void initTables();
