/*
 * Defines the print settings with their starting values. Each getter and setter reads or writes
 * its variable directly, so every later read sees a change at once.
 */
#include "support/vecmat.h"

namespace Vecmat {

// Constant-initialised: valid before any code runs.
int __io_width = 7;
int __io_precision = 2;
float __io_epsilon = 0.0f;
bool __io_transpose = false;

void setIOWidth(int width) { __io_width = width; }
int getIOWidth() { return __io_width; }
void setIOPrecision(int precision) { __io_precision = precision; }
int getIOPrecision() { return __io_precision; }
void setIOEpsilon(float epsilon) { __io_epsilon = epsilon; }
float getIOEpsilon() { return __io_epsilon; }
void setIOTranspose(bool transpose) { __io_transpose = transpose; }
bool getIOTranspose() { return __io_transpose; }

}  // namespace Vecmat
