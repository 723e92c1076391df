# Warning flags of every tree (host gcc and clang, the fuzz build, mingw). The build is
# kept free of warnings with these flags; the test command configures with R3_WERROR=ON,
# so that a new warning fails it at once, while a developer's build keeps warnings as
# warnings.
option(R3_WERROR "Treat compiler warnings as errors (the test command turns this on)" OFF)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(R3_WERROR)
  add_compile_options(-Werror)
endif()
