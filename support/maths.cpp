#include "support/maths.h"

#include <cmath>
#include <type_traits>

#include "support/elementtraits.h"
#include "support/valueerror.h"

namespace Maths {

namespace {
const double kPi = 3.14159265358979323846;
}

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int nextPowerOfTwo(int n) {
    const int largest = 1 << 30;
    if (n > largest)
        throwError<ValueError>("int Maths::nextPowerOfTwo(int)",
                               "No power of two in the int range is at least " + std::to_string(n));
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

namespace {
// log n! for n >= 0 as lgamma(n + 1) in double (n + 1 is exact), rounded once
// to float. A float sum of log 2 .. log n drifts (3 ulps at n = 1000) and
// stalls once log i falls below half a unit of the sum (5.4e8 for INT_MAX
// instead of 4.4e10), besides taking n steps.
float logFactorialOf(double n) { return n <= 1.0 ? 0.0f : static_cast<float>(std::lgamma(n + 1.0)); }
}  // namespace

float logFactorial(int n) { return logFactorialOf(static_cast<double>(n)); }

int factorial(int n) {
    // 12! = 479001600 is the last factorial that fits in a 32-bit int. The
    // product is exact, unlike exp(logFactorial(n)) which drifts from 10! on.
    const int largest = 12;
    if (n > largest)
        throwError<ValueError>("int Maths::factorial(int)",
                               "Factorial of " + std::to_string(n) + " exceeds the int range");
    int f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

float pdfPoisson(float lambda, unsigned int k) {
    const float kf = static_cast<float>(k);
    float e = kf * logf(lambda);
    e -= lambda;
    // k as it is: a count beyond the int range converted to int would be
    // negative, its log factorial 0 and the probability infinite.
    e -= logFactorialOf(static_cast<double>(k));
    return expf(e);
}

float toRadians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kPi / 180.0); }

float toDegrees(float radians) { return static_cast<float>(static_cast<double>(radians) * 180.0 / kPi); }

template <typename T>
T sqr(T x) {
    return elem::mul<T>(x, x);
}

template <typename T>
int fround(T x) {
    if constexpr (std::is_same<T, float>::value) {
        // Widened first, so 0.49999997f + 0.5 does not round up to 1 in float.
        return elem::convert<int>(std::floor(static_cast<double>(x) + 0.5));
    } else {
        return elem::convert<int>(std::floor(x + T(0.5)));
    }
}

template <typename T>
T fround(T x, T step) {
    const int q = fround<T>(x / step);
    return static_cast<T>(q) * step;
}

#define SHAPEKIT_SQR(T) template T sqr<T>(T);
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_SQR)
#undef SHAPEKIT_SQR

#define SHAPEKIT_FROUND(T) \
    template int fround<T>(T); \
    template T fround<T>(T, T);
SHAPEKIT_REAL_TYPES(SHAPEKIT_FROUND)
#undef SHAPEKIT_FROUND

}  // namespace Maths
