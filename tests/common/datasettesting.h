#ifndef SHAPEKIT_TESTS_COMMON_DATASETTESTING_H
#define SHAPEKIT_TESTS_COMMON_DATASETTESTING_H

// Views of a table for comparisons, found through its public members only:
// every column with its element type and all its cells (also those past the
// row count), where each column's cells live, and the rows of a table
// appended one cell at a time with setValue, as a reference for append.

#include <algorithm>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/dataset.h"
#include "support/typeerror.h"

namespace testkit {

// Whether the column called name (present) holds T.
template <typename T>
bool holds(const DataSet& t, const std::string& name) {
    try {
        t.getValues<T>(name);
        return true;
    } catch (const TypeError&) {
        return false;
    }
}

// f(T()) with T the element type of the column called name (present).
template <typename F>
void withColumnType(const DataSet& t, const std::string& name, F&& f) {
    if (holds<int>(t, name)) return f(int());
    if (holds<long>(t, name)) return f(long());
    if (holds<float>(t, name)) return f(float());
    if (holds<double>(t, name)) return f(double());
    if (holds<long double>(t, name)) return f((long double)0);
    f(std::string());
}

inline const char* typeName(int) { return "int"; }
inline const char* typeName(long) { return "long"; }
inline const char* typeName(float) { return "float"; }
inline const char* typeName(double) { return "double"; }
inline const char* typeName(long double) { return "long double"; }
inline const char* typeName(const std::string&) { return "string"; }

// Everything a table holds: row count, separator, and each column in order
// with its name, element type and every cell.
inline std::string tableState(const DataSet& t) {
    std::ostringstream os;
    os << std::setprecision(25) << "rows " << t.numRows() << ", separator " << int(t.getFieldSeparator()) << "\n";
    for (const std::string& name : t.variableNames())
        withColumnType(t, name, [&](auto zero) {
            using T = decltype(zero);
            const Vector<T>& cells = t.getValues<T>(name);
            os << name << " (" << typeName(zero) << ", " << cells.getSize() << "):";
            for (int i = 0; i < cells.getSize(); ++i) os << " [" << cells[i] << "]";
            os << "\n";
        });
    return os.str();
}

// Where the cells of each column live.
inline std::vector<const void*> cellStorage(const DataSet& t) {
    std::vector<const void*> at;
    for (const std::string& name : t.variableNames())
        withColumnType(t, name, [&](auto zero) {
            using T = decltype(zero);
            at.push_back(t.getValues<T>(name).data());
        });
    return at;
}

// The rows of other below those of t, each cell stored with setValue at the
// row count of the moment, long double columns left out: what append gives.
// Reads a copy of other, so t may be other.
inline void appendCellByCell(DataSet& t, const DataSet& other) {
    const DataSet source(other);
    for (int i = 0; i < source.numRows(); ++i) {
        const int r = t.numRows();
        for (const std::string& name : source.variableNames())
            withColumnType(source, name, [&](auto zero) {
                using T = decltype(zero);
                if constexpr (!std::is_same<T, long double>::value) {
                    if (i < source.getValues<T>(name).getSize()) t.setValue<T>(name, r, source.getValue<T>(name, i));
                }
            });
    }
}

// Cell value number n of type T, distinct for every n; strings live on the
// heap.
template <typename T>
T nthValue(int n) {
    if constexpr (std::is_same<T, std::string>::value)
        return "a cell long enough to live on the heap, number " + std::to_string(n);
    else
        return static_cast<T>(n + 0.5);
}

// A random table over the columns a to f, of the types int, long, float,
// double, long double and string in that order (g and h: string and int
// where typeMix is set, int and string otherwise): columns set in a random
// order, each by single cells at random rows or as a whole vector, so that
// column lengths and the row count differ, and storage is sometimes exact
// and sometimes left larger by a column cut back through data().
inline DataSet randomTable(std::mt19937& random, bool typeMix, int& counter) {
    DataSet t;
    std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7};
    std::shuffle(order.begin(), order.end(), random);
    const int columns = static_cast<int>(random() % 6);
    for (int c = 0; c < columns; ++c) {
        const int k = order[c];
        const std::string name(1, static_cast<char>('a' + k));
        const auto fill = [&](auto zero) {
            using T = decltype(zero);
            switch (random() % 3) {
                case 0: {
                    // Single cells, the highest row last or first.
                    const int cells = 1 + static_cast<int>(random() % 3);
                    for (int j = 0; j < cells; ++j) t.setValue<T>(name, static_cast<int>(random() % 7), nthValue<T>(counter++));
                    break;
                }
                case 1: {
                    Vector<T> values(static_cast<unsigned int>(1 + random() % 6));
                    for (int j = 0; j < values.getSize(); ++j) values[j] = nthValue<T>(counter++);
                    t.setValues<T>(name, values);
                    break;
                }
                default: {
                    // Grown, then cut back: the storage holds old cells past
                    // the column's end.
                    for (int j = 0; j < 9; ++j) t.setValue<T>(name, j, nthValue<T>(counter++));
                    t.data<T>(name).resize(static_cast<int>(random() % 4));
                    break;
                }
            }
        };
        switch (k) {
            case 0: fill(int()); break;
            case 1: fill(long()); break;
            case 2: fill(float()); break;
            case 3: fill(double()); break;
            case 4: fill((long double)0); break;
            case 5: fill(std::string()); break;
            case 6: typeMix ? fill(std::string()) : fill(int()); break;
            default: typeMix ? fill(int()) : fill(std::string()); break;
        }
    }
    return t;
}

}  // namespace testkit

#endif
