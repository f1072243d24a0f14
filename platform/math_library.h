// The C math library, loaded by the program itself rather than by the
// dynamic loader at every start (where the program is built so).
#pragma once

namespace platform {

// Loads the math library now, if the program loads it itself and has not yet;
// otherwise it is loaded by the first call of one of its functions. A library
// that cannot be loaded ends the program with a message and status 127, as
// the dynamic loader does.
void LoadMathLibrary();

}  // namespace platform
