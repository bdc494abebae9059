/*
 * Keeps a colour table as three unsigned-char vectors of equal length, resized together through
 * setSize, which the size constructor and clear() both use. The grayscale builders write the same
 * truncated value into all three channels of an entry. The predicates and operator== walk the
 * entries and stop at the first that fails. flag() copies a fixed sixteen-entry table, and
 * cold2Hot fills four equal logarithmic ramps, clamping each value through intensity().
 */
#include "stack/colormap.h"

#include <climits>
#include <cmath>
#include <iostream>

#include "support/exception.h"
#include "support/sizeerror.h"

namespace {

// An intensity from a ramp value: truncated toward zero; a value that is not
// finite stores 0, and the result stays within 0 .. 255.
template <typename R>
unsigned char intensity(R x) {
    // Negative, NaN and infinite values store 0; for example, the first entry of a cold2Hot ramp
    // takes logf(0), which is -inf, so it stores 0.
    if (!std::isfinite(x) || x <= R(0)) return 0;
    if (x >= R(255)) return 255;
    // Truncation, not rounding: 127.9 stores 127.
    return static_cast<unsigned char>(static_cast<int>(x));
}

}  // namespace

Colormap::Colormap(int size) {
    setSize(size);
}

Colormap& Colormap::operator=(const Colormap& other) {
    if (this == &other) return *this;
    red = other.red;
    green = other.green;
    blue = other.blue;
    return *this;
}

Colormap::~Colormap() {
    // clear() is setSize(0), so each channel is left with no entries.
    clear();
}

void Colormap::setSize(int size) {
    red.setSize(size);
    green.setSize(size);
    blue.setSize(size);
}

void Colormap::makeGrayscale() {
    const int n = getSize();
    for (int i = 0; i < n; ++i) {
        // One entry has no ramp to run along: it is black.
        const double g = n == 1 ? 0.0
                                : static_cast<double>(static_cast<float>(i)) * 255.0 /
                                      static_cast<double>(static_cast<float>(n - 1));
        red[i] = green[i] = blue[i] = static_cast<unsigned char>(static_cast<int>(g));
    }
}

void Colormap::convertToGrayscale() {
    const int n = getSize();
    for (int i = 0; i < n; ++i) {
        // Sums as int, so 200 + 100 + 50 = 350 cannot wrap in a byte; 350 / 3 gives 116.
        const int g = (static_cast<int>(red[i]) + green[i] + blue[i]) / 3;
        red[i] = green[i] = blue[i] = static_cast<unsigned char>(g);
    }
}

bool Colormap::isIdentity() const {
    const int n = getSize();
    for (int i = 0; i < n; ++i)
        if (red[i] != i || green[i] != i || blue[i] != i) return false;
    return true;
}

bool Colormap::isGrayscale() const {
    const int n = getSize();
    for (int i = 0; i < n; ++i)
        if (red[i] != green[i] || green[i] != blue[i]) return false;
    return true;
}

namespace {

// Whether both channels are zero in every entry.
bool channelsZero(const Vector<unsigned char>& a, const Vector<unsigned char>& b) {
    // Loops over a's length only; the two channels share it because the class keeps all three
    // equally long. A map with no entries returns true.
    for (int i = 0; i < a.getSize(); ++i)
        if (a[i] != 0 || b[i] != 0) return false;
    return true;
}

}  // namespace

bool Colormap::isRedOnly() const { return channelsZero(green, blue); }

bool Colormap::isGreenOnly() const { return channelsZero(red, blue); }

bool Colormap::isBlueOnly() const { return channelsZero(red, green); }

bool Colormap::operator==(const Colormap& other) const {
    const int n = getSize();
    if (n != other.getSize()) return false;
    for (int i = 0; i < n; ++i)
        if (red[i] != other.red[i] || green[i] != other.green[i] || blue[i] != other.blue[i]) return false;
    return true;
}

void Colormap::print(const std::string& title) const {
    if (!title.empty()) std::cout << title << std::endl;
    const int n = getSize();
    for (int i = 0; i < n; ++i)
        std::cout << i << " = " << static_cast<int>(red[i]) << ' ' << static_cast<int>(green[i]) << ' '
                  << static_cast<int>(blue[i]) << std::endl;
}

Colormap Colormap::flag() {
    static const unsigned char table[16][3] = {
        {0, 0, 0},       {255, 255, 255}, {255, 0, 0},   {85, 0, 255},    {0, 170, 0},     {255, 170, 0},
        {170, 255, 127}, {170, 170, 0},   {0, 170, 255}, {255, 170, 255}, {170, 0, 255},   {170, 170, 255},
        {255, 255, 0},   {170, 85, 0},    {0, 255, 255}, {255, 0, 255}};
    Colormap map(16);
    for (int i = 0; i < 16; ++i) {
        map.red[i] = table[i][0];
        map.green[i] = table[i][1];
        map.blue[i] = table[i][2];
    }
    return map;
}

Colormap Colormap::cold2Hot(unsigned int size) {
    const char* where = "Colormap Colormap::cold2Hot(const unsigned int)";
    // A size of 0 passes this check and gives q = 0, so every ramp loop is skipped and the map is
    // empty.
    if (size % 4 != 0) throwError<SizeError>(where, "Colormap dimension is not a multiple of 4");
    // A table counts its entries in an int.
    if (size > static_cast<unsigned int>(INT_MAX))
        throwError<SizeError>(where, "Colormap dimension exceeds the largest table size");
    Colormap map(static_cast<int>(size));
    // Each ramp has q entries. With size 8, q = 2: the blue ramp at j = 0 stores logf(2) * s1 =
    // 255, and at j = 1 it stores logf(1) * s1 = 0.
    const int q = static_cast<int>(size / 4);
    const float Q = static_cast<float>(q);
    // Single precision throughout, except the green-to-yellow ramp.
    const float s1 = 255.0f / logf(Q);
    for (int i = 0; i < q; ++i) {
        map.red[i] = 0;
        map.green[i] = intensity(logf(static_cast<float>(i)) * s1);
        map.blue[i] = 255;
    }
    for (int j = 0; j < q; ++j) {
        map.red[q + j] = 0;
        map.green[q + j] = 255;
        map.blue[q + j] = intensity(logf(Q - static_cast<float>(j)) * s1);
    }
    // The Q + 1 base lets the red ramp, which takes the log of k + 2, reach about 255 at its last
    // entry k = q - 1. The yellow-to-red green ramp then starts below 255, at logf(Q) * s2.
    const float s2 = 255.0f / logf(Q + 1.0f);
    for (int k = 0; k < q; ++k) {
        map.red[2 * q + k] = intensity(std::log(static_cast<double>(k + 1) + 1.0) * static_cast<double>(s2));
        map.green[2 * q + k] = 255;
        map.blue[2 * q + k] = 0;
    }
    for (int m = 0; m < q; ++m) {
        map.red[3 * q + m] = 255;
        map.green[3 * q + m] = intensity(logf(Q - static_cast<float>(m)) * s2);
        map.blue[3 * q + m] = 0;
    }
    return map;
}
