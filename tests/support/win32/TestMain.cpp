// The test programs' main in the Windows build. Under Wine a program that comes up without
// its tests must not pass for one that ran them: a run in which no test ran, or a test was
// skipped, fails as a failed test does. The closing line is what CTest looks for.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (GTEST_FLAG_GET(list_tests)) return failed;
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (failed != 0) return failed;
  if (run.test_to_run_count() == 0) {
    std::fprintf(stderr, "no test ran\n");
    return 1;
  }
  if (run.skipped_test_count() > 0) {
    std::fprintf(stderr, "%d tests were skipped\n", run.skipped_test_count());
    return 1;
  }
  std::printf("all %d tests ran and passed\n", run.successful_test_count());
  return 0;
}
