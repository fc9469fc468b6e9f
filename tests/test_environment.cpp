// Start-up for the whole test program, once, before the first test: the engine's own routine.
// Tables are no longer shared between tests: each test that loads them has a registry of its own,
// which goes with it, and a search probes only the registry its settings name.
#include <gtest/gtest.h>

#include "uci/init_tables.h"

namespace {

struct EngineEnvironment : ::testing::Environment {
    void SetUp() override { initTables(); }
};

[[maybe_unused]] ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
