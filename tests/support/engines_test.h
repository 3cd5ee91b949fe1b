// Tests that run both engines as the programs do: the build tree's
// SORBEL.DAT loaded and every reader kind registered, both released after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "archive/archive_registry.h"
#include "archive/reader_table.h"
#include "ident/ext_table.h"

namespace sbtest {

class EnginesTest : public ::testing::Test {
 protected:
  void SetUp() override { sb::ExtTable.LoadFrom(std::string(SB_BINARY_DIR) + "/"); }
  void TearDown() override {
    sb::ReleaseReaders();
    sb::ExtTable.Release();
  }
};

}  // namespace sbtest
