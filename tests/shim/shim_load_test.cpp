/*
 * Checks that Windows can load the built D3D_Dll.dll by its path and unload it again.
 */
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(ShimSmoke, LoadsWithLoadLibrary) {
    auto dll = r3test::binaryDir() / "D3D_Dll.dll";
    HMODULE m = LoadLibraryW(dll.c_str());
    ASSERT_NE(m, nullptr) << "LoadLibraryW failed, error " << GetLastError();
    EXPECT_TRUE(FreeLibrary(m));
}
