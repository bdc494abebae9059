#ifndef SHAPEKIT_SUPPORT_MATHS_H
#define SHAPEKIT_SUPPORT_MATHS_H

// Scalar maths helpers. The namespace is open: the matrix layer adds its own
// members (rotation matrices, element-wise rounding of vectors) in its own
// header, so this one stays free of the vector and matrix classes.
namespace Maths {

// False for n <= 0; otherwise true exactly when n has a single bit set, so 1
// counts as a power of two.
bool isPowerOfTwo(int n);

// The smallest power of two that is at least n, starting from 1 (so 1 for
// every n <= 1). n above 2^30 has no int result and raises ValueError.
int nextPowerOfTwo(int n);

// Natural logarithm of n!, lgamma(n + 1) rounded once to float, in constant
// time for every n; 0 for n <= 1.
float logFactorial(int n);

// n! computed exactly in integers; 1 for n <= 1. n above 12 overflows int and
// raises ValueError.
int factorial(int n);

// Poisson probability of k events at mean lambda, in float:
// exp(k log lambda - lambda - log k!), for every unsigned k.
float pdfPoisson(float lambda, unsigned int k);

// Angle conversions, computed in double and rounded to float.
float toRadians(float degrees);
float toDegrees(float radians);

// x * x in T, for int, float, double and long double. The int square wraps
// around at 32 bits like the element arithmetic of int vectors.
template <typename T>
T sqr(T x);

// x rounded to the nearest integer with halves going up: floor(x + 0.5)
// converted to int (a float argument is widened to double first, long double
// works in extended precision). For float, double and long double. Values
// beyond the int range saturate at INT_MIN / INT_MAX; NaN gives 0.
template <typename T>
int fround(T x);

// x rounded to the nearest multiple of step: fround(x / step) converted back
// to T and multiplied by step, all in T. A step of 0 gives 0 for finite x
// (the quotient saturates or is NaN, then is multiplied by 0).
template <typename T>
T fround(T x, T step);

}  // namespace Maths

#endif
