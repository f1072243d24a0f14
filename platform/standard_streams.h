// Standard output and standard error as C++ streams, made when first used.
//
// The program does not use std::cout and std::cerr: the object that sets them
// up (std::ios_base::Init) runs before main in every program that has them and
// builds the whole classic locale there, a third of what `quelma3 --help`
// costs. These streams write through the C library's stdout and stderr, as
// std::cout and std::cerr do, so their output and that of stdio keep their
// order; standard error is unbuffered and flushes standard output before it
// writes, as std::cerr does.
#pragma once

#include <ostream>

namespace platform {

std::ostream& StandardOutput();
std::ostream& StandardError();

}  // namespace platform
