#include <gtest/gtest.h>
TEST(Module, Placeholder) {}
