#ifndef SHAPEKIT_STACK_COLORMAP_H
#define SHAPEKIT_STACK_COLORMAP_H

#include <string>

#include "linalg/vecmatvector.h"

// Colour table: three equally long channels of 8-bit intensities; entry k is
// (red[k], green[k], blue[k]). Copies are deep.
class Colormap {
public:
    Colormap() = default;
    // size entries, undefined until set.
    explicit Colormap(int size);
    Colormap(const Colormap& other) = default;
    Colormap& operator=(const Colormap& other);
    ~Colormap();

    // Resizes every channel; a channel whose length changes loses its entries.
    void setSize(int size);
    void clear() { setSize(0); }
    int getSize() const { return red.getSize(); }

    // First element of each channel for direct access to entries
    // 0 .. getSize() - 1; indexes are not checked.
    unsigned char* getRed() { return red.data(); }
    unsigned char* getGreen() { return green.data(); }
    unsigned char* getBlue() { return blue.data(); }
    const unsigned char* getRed() const { return red.data(); }
    const unsigned char* getGreen() const { return green.data(); }
    const unsigned char* getBlue() const { return blue.data(); }

    // Entry i becomes the grey i * 255 / (n - 1) (truncated); one entry: 0.
    void makeGrayscale();
    // Every entry becomes the grey of its mean intensity (truncated).
    void convertToGrayscale();
    // red[k], green[k] and blue[k] all equal k for every entry.
    bool isIdentity() const;
    bool isGrayscale() const;
    bool isRedOnly() const;
    bool isGreenOnly() const;
    bool isBlueOnly() const;
    bool operator==(const Colormap& other) const;
    bool operator!=(const Colormap& other) const { return !(*this == other); }

    // The title line (when not empty), then "k = r g b" per entry, to the
    // standard output.
    void print(const std::string& title) const;

    // Sixteen distinct colours.
    static Colormap flag();
    // Blue, cyan, green, yellow, red in four logarithmic ramps of size / 4
    // entries. SizeError unless size is a multiple of 4, and for a size past
    // the int range.
    static Colormap cold2Hot(unsigned int size);

private:
    Vector<unsigned char> red;
    Vector<unsigned char> green;
    Vector<unsigned char> blue;
};

#endif
