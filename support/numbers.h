#ifndef SHAPEKIT_SUPPORT_NUMBERS_H
#define SHAPEKIT_SUPPORT_NUMBERS_H

#include <optional>
#include <ostream>

// Summary of a sample of values of element type T: count, minimum, maximum,
// median, sum, mean and standard deviation. Each value is optional and unset
// until its setter runs; for integral T the mean and standard deviation are
// of type T as well. Provided for the ten vector element types.
template <typename T>
class Numbers {
public:
    // No value set.
    Numbers();
    // Exactly the values set in n.
    Numbers(const Numbers<T>& n);
    ~Numbers();
    // Ends with exactly the values set in n; self-assignment changes nothing.
    Numbers<T>& operator=(const Numbers<T>& n);

    // Unsets every value.
    void clear();

    // Setters store the value, overwriting one already set.
    void setCount(unsigned int count);
    void setMinimum(T minimum);
    void setMaximum(T maximum);
    void setMedian(T median);
    void setSum(T sum);
    void setMean(T mean);
    void setStddev(T stddev);

    // Getters raise UsageError "Value not set" when the value is unset.
    unsigned int getCount() const;
    T getMinimum() const;
    T getMaximum() const;
    T getMedian() const;
    T getSum() const;
    T getMean() const;
    T getStddev() const;

private:
    friend std::ostream& operator<<(std::ostream& os, const Numbers<float>& n);

    std::optional<unsigned int> count;
    std::optional<T> minimum;
    std::optional<T> maximum;
    std::optional<T> median;
    std::optional<T> sum;
    std::optional<T> mean;
    std::optional<T> stddev;
};

// Seven lines, a nine-character label then the value (median before
// maximum), each ended with a flush; an unset value prints as "unset".
std::ostream& operator<<(std::ostream& os, const Numbers<float>& n);

#endif
