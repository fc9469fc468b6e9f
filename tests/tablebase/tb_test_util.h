#pragma once
// Shared pieces of the tablebase tests: where the test tables are, random positions of a material.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "tablebase/registry.h"
#include "tablebase/tablebase.h"
#include "tablebase/tbposition.h"
#include "tb_positions.h"
#include "helpers.h"

// The folder of the test tables, or "" when it is absent.
inline std::string syzygyDir() {
    const char* env = std::getenv("VELLORIC_SYZYGY");
    std::string dir = env && *env ? env : VELLORIC_SOURCE_DIR "/../shared/syzygy";
    struct stat st;
    if (stat((dir + "/KQvK.rtbw").c_str(), &st) != 0) return "";
    return dir;
}

#define REQUIRE_SYZYGY(dir)                                                                  \
    const std::string dir = syzygyDir();                                                     \
    if (dir.empty()) GTEST_SKIP() << "no Syzygy test tables (set VELLORIC_SYZYGY or provide " \
                                     "../shared/syzygy)"

// Loads the test tables once per test.
inline void useTables(const std::string& dir) {
    tb_init_impl(dir.c_str());
}
