# Runs the build's install script (-Dbuild=BUILD) as `cmake --install` runs it, less its last
# step, which writes the list of what it installed into the build: the layout writes nothing
# there, so a build the user cannot write serves as well.
file(READ "${build}/cmake_install.cmake" script)
string(REGEX REPLACE [=[file\(WRITE "[^"]*/\$\{CMAKE_INSTALL_MANIFEST\}"[^)]*\)]=] "" script "${script}")
cmake_language(EVAL CODE "${script}")
