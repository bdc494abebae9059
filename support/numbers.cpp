/*
 * Holds a summary of a sample (count, minimum, maximum, median, sum, mean, standard deviation) in
 * separate optionals that start unset. Setters fill them one by one, and getters go through
 * valueOf, which raises a UsageError for any value not yet set. Copying and assignment carry every
 * optional over as it stands, set or unset. Printing exists only for float and shows unset values
 * as text.
 */
#include "support/numbers.h"

#include <string>

#include "support/elementtraits.h"
#include "support/usageerror.h"

namespace {

// Used by every getter, each passing its own signature as the error's location, so the message
// tells which value was read before being set.
template <typename V>
V valueOf(const std::optional<V>& cell, const char* where) {
    if (!cell) throwError<UsageError>(where, "Value not set");
    return *cell;
}

// std::endl flushes after every line, so the seven lines reach the stream one at a time.
template <typename V>
void printLine(std::ostream& os, const char* label, const std::optional<V>& cell) {
    os << label;
    if (cell)
        os << *cell;
    else
        os << "unset";
    os << std::endl;
}

}  // namespace

template <typename T>
Numbers<T>::Numbers() = default;

template <typename T>
Numbers<T>::Numbers(const Numbers<T>& n)
    : count(n.count), minimum(n.minimum), maximum(n.maximum), median(n.median), sum(n.sum),
      mean(n.mean), stddev(n.stddev) {}

template <typename T>
Numbers<T>::~Numbers() {
    clear();
}

template <typename T>
Numbers<T>& Numbers<T>::operator=(const Numbers<T>& n) {
    // Without this guard, clear() would also unset n's values before they are copied, and
    // self-assignment would wipe the object.
    if (this == &n) return *this;
    clear();
    count = n.count;
    minimum = n.minimum;
    maximum = n.maximum;
    median = n.median;
    sum = n.sum;
    mean = n.mean;
    stddev = n.stddev;
    return *this;
}

template <typename T>
void Numbers<T>::clear() {
    count.reset();
    minimum.reset();
    maximum.reset();
    median.reset();
    sum.reset();
    mean.reset();
    stddev.reset();
}

template <typename T>
void Numbers<T>::setCount(unsigned int c) { count = c; }
template <typename T>
void Numbers<T>::setMinimum(T x) { minimum = x; }
template <typename T>
void Numbers<T>::setMaximum(T x) { maximum = x; }
template <typename T>
void Numbers<T>::setMedian(T x) { median = x; }
template <typename T>
void Numbers<T>::setSum(T x) { sum = x; }
template <typename T>
void Numbers<T>::setMean(T x) { mean = x; }
template <typename T>
void Numbers<T>::setStddev(T x) { stddev = x; }

template <typename T>
unsigned int Numbers<T>::getCount() const {
    return valueOf(count, "unsigned int Numbers<T>::getCount() const");
}
template <typename T>
T Numbers<T>::getMinimum() const {
    return valueOf(minimum, "T Numbers<T>::getMinimum() const");
}
template <typename T>
T Numbers<T>::getMaximum() const {
    return valueOf(maximum, "T Numbers<T>::getMaximum() const");
}
template <typename T>
T Numbers<T>::getMedian() const {
    return valueOf(median, "T Numbers<T>::getMedian() const");
}
template <typename T>
T Numbers<T>::getSum() const {
    return valueOf(sum, "T Numbers<T>::getSum() const");
}
template <typename T>
T Numbers<T>::getMean() const {
    return valueOf(mean, "T Numbers<T>::getMean() const");
}
template <typename T>
T Numbers<T>::getStddev() const {
    return valueOf(stddev, "T Numbers<T>::getStddev() const");
}

// Reads the private optionals directly, so an unset value prints "unset" instead of raising an
// error the way the getters do.
std::ostream& operator<<(std::ostream& os, const Numbers<float>& n) {
    printLine(os, "Count:   ", n.count);
    printLine(os, "Minimum: ", n.minimum);
    printLine(os, "Median:  ", n.median);
    printLine(os, "Maximum: ", n.maximum);
    printLine(os, "Sum:     ", n.sum);
    printLine(os, "Mean:    ", n.mean);
    printLine(os, "StdDev:  ", n.stddev);
    return os;
}

// Explicit instantiation for each type the macro lists, so other files can link against member
// definitions kept only here.
#define SHAPEKIT_NUMBERS(T) template class Numbers<T>;
SHAPEKIT_VECMAT_TYPES(SHAPEKIT_NUMBERS)
#undef SHAPEKIT_NUMBERS
