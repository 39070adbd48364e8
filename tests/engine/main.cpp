// The page scripts in WebKitGTK against the demo server: one engine and one server for the run.
#include "tests/engine/engine.h"

#include <gtest/gtest.h>

namespace {

struct EngineEnvironment : testing::Environment {
  void SetUp() override { startEngine(TESSERA_DEMO_SERVER, TESSERA_PYTHON); }
  void TearDown() override { stopEngine(); }
};

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new EngineEnvironment);
  return RUN_ALL_TESTS();
}
