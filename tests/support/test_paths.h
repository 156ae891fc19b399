#pragma once

#include <QString>

// Where the tests find the checkout and the build folder: read at run time from test_paths.txt,
// which CMake writes beside the test programs, so that no compiled file names the checkout (a
// clone in another folder then hits the compiler cache).
namespace testpaths {
QString sourceDir();
QString binaryDir();
} // namespace testpaths
