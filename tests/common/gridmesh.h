#ifndef SHAPEKIT_TESTS_COMMON_GRIDMESH_H
#define SHAPEKIT_TESTS_COMMON_GRIDMESH_H

// The triangle section of a ".tm" text for a grid of vertices numbered row
// by row, shared by the mesh tests and benchmarks (no test framework
// needed).

#include <string>

namespace testkit {

// "# m", then two triangles per cell of a grid of rows x columns vertices,
// (a, b, e) and (a, e, d) for the cell whose corners are a, b on one row and
// d, e below them, the first `triangles` of them (all when negative), then
// the normals flag "# 0": m lines of three corner numbers.
inline std::string gridTriangleText(int rows, int columns, int triangles = -1) {
    const int all = 2 * (rows - 1) * (columns - 1);
    const int m = triangles < 0 || triangles > all ? all : triangles;
    std::string text = "# " + std::to_string(m) + "\n";
    int made = 0;
    for (int r = 0; r + 1 < rows && made < m; ++r)
        for (int q = 0; q + 1 < columns && made < m; ++q) {
            const int a = r * columns + q, b = a + 1, d = a + columns, e = d + 1;
            text += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(e) + "\n";
            if (++made == m) break;
            text += std::to_string(a) + " " + std::to_string(e) + " " + std::to_string(d) + "\n";
            ++made;
        }
    return text + "# 0\n";
}

}  // namespace testkit

#endif
