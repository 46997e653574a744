#include <gtest/gtest.h>
#include "StarterStyles.h"
TEST(Smoke, Builds) { EXPECT_GE(starter::Catalogue().size(), 12u); }
