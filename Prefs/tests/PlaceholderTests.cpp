/*
 * Holds one test that always passes, so the Prefs test target has a case to run.
 */
#include <gtest/gtest.h>
TEST(Prefs, Placeholder) { SUCCEED(); }
