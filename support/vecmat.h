#ifndef SHAPEKIT_SUPPORT_VECMAT_H
#define SHAPEKIT_SUPPORT_VECMAT_H

// Process-wide number-printing settings read by the vector and matrix
// printers. Plain variables without locking: the system is single-threaded.
// The setters store their argument unchanged (no validation).
namespace Vecmat {

// Field width of a printed number (initially 7).
extern int __io_width;
// Digits after the decimal point (initially 2).
extern int __io_precision;
// Zero threshold: a value whose magnitude is below it prints as 0 (initially 0).
extern float __io_epsilon;
// Transposed output: a vector prints one value per line (initially false).
extern bool __io_transpose;

void setIOWidth(int width);
int getIOWidth();
void setIOPrecision(int precision);
int getIOPrecision();
void setIOEpsilon(float epsilon);
float getIOEpsilon();
void setIOTranspose(bool transpose);
bool getIOTranspose();

}  // namespace Vecmat

#endif
