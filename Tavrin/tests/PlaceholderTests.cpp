/*
 * Holds one test that always succeeds.
 */
#include <gtest/gtest.h>
TEST(Tavrin, Placeholder) { SUCCEED(); }
