#ifndef SHAPEKIT_ANALYSIS_EIGENMODEL_H
#define SHAPEKIT_ANALYSIS_EIGENMODEL_H

#include <memory>

#include "analysis/dataset.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "linalg/vecmatvector.h"
#include "shape/shapeset.h"

// Principal component analysis of a set of shapes sharing one vertex layout
// (one kind, one vertex count, one space dimension). Every shape is taken as
// its shape vector (Shape<T>::toVector) of d coordinates; the covariance of the
// n centred vectors, divided by n, is diagonalised. The vectors are centred
// on the mean shape of ShapeSet<T>::average(), bit for bit, which stays
// within about one rounding of the exact mean however far the shapes lie
// from the origin, and then on their own mean, zero but for that rounding:
// far from the origin x_i - mean is exact and would carry the mean's
// rounding into every centred vector alike, a spurious component of about
// d ulp^2 / 12 along the direction that moves all shapes alike.
//
// The shapes are shared with the caller, never copied or released, and must
// stay alive while the PCA is used: the result operations read them again.
// Provided for float, double and long double; all arithmetic is done in T.
template <typename T>
class Eigenmodel {
public:
    // Empty set, no results.
    Eigenmodel();
    // Releases the PCA's own members, not the shapes.
    ~Eigenmodel();
    Eigenmodel(const Eigenmodel<T>&) = delete;
    Eigenmodel<T>& operator=(const Eigenmodel<T>&) = delete;

    // The PCA's copy of the set's name, shape pointers and flags. Results of an
    // earlier run stay until the next run.
    void setShapeSet(const ShapeSet<T>& set);
    const ShapeSet<T>& getShapeSet() const { return shapeSet; }

    // The reduced form when there are fewer shapes than coordinates (n < d),
    // the full form otherwise. UsageError "Empty shape set" for an empty set.
    void run();
    // Diagonalises the d x d covariance; d eigenvalues and eigenvectors.
    void runFullForm();
    // Diagonalises the n x n Gram matrix of the centred vectors and maps its
    // eigenvectors back to d coordinates; n eigenvalues and eigenvectors.
    // The direction of the ones vector in shape space (all shapes moved
    // alike), which centring leaves null, is split off before the
    // decomposition: its eigenvalue is 0 and its eigenvector the zero
    // vector, and every other Gram eigenvector is orthogonal to it. Any
    // other eigenvector along which the data's variance is not above
    // eps(T) / 2 times the largest eigenvalue (a null direction of a
    // rank-deficient set) is the zero vector too, not normalised rounding
    // noise; its eigenvalue is kept as computed.
    void runReducedForm();
    // Both forms raise, before any result changes, the errors of
    // ShapeSet<T>::average() for mixed kinds or vertex counts, SizeError for
    // shape vectors of another length, and the decomposition's errors. A
    // failed run leaves the results of the last successful run in place.
    //
    // Near the top of T's range: the covariance or Gram matrix is the sum of
    // products of centred values divided by n, and where that sum passes the
    // largest finite value (centred values beyond about its square root, or
    // one shape far out, its |c_i|^2 being up to n times the variance) it is
    // formed again from the centred values scaled down by a power of two
    // (exactly, but for values it takes below the normal range, negligible
    // beside the largest) and the eigenvalues scaled back: the results are
    // those of unlimited exponents wherever they are finite. A variance
    // past the largest finite value gives an infinite eigenvalue (and so
    // proportions and mode shapes that are not finite); centred values
    // past it, MathError "Matrix contains NaN or infinite values" from the
    // decomposition.

    // The operations below read the results of the last successful run;
    // before one they raise UsageError "No analysis has been run", except
    // eigenValues.

    // A detached clone of shape 0 holding the mean coordinates, with an empty
    // name; the caller owns it.
    Shape<T>* averageShape() const;
    // Columns "eigenValues", "propVariance" (eigenvalue / sum of eigenvalues)
    // and "cpropVariance" (running sum / sum) of element type T, one row per
    // eigenvalue in decreasing order. A zero sum gives NaN proportions.
    // Before a run, SizeError "This vector is empty." (the sum of no
    // eigenvalue).
    DataSet eigenValues() const;
    // A string column "Shape" (the shape's name, or "<shape%d>" from its index
    // when unnamed), then "PC0", "PC1", ...: the scalar products of each
    // centred shape vector with each eigenvector, one row per shape.
    DataSet scores() const;
    // The mean moved along eigenvector k by factor times the square root of
    // eigenvalue k: a detached clone of shape 0, empty name, owned by the
    // caller. ValueError for k outside 0 to m - 1 (m eigenvalues).
    Shape<T>* principalModeShape(int k, float factor) const;
    // The coordinates of that shape, its shape vector, without the shape: a
    // shape laid out as shape 0 (averageShape(), say) takes them with
    // fromVector, instead of a new clone per mode (a mesh's copies all its
    // triangles). The same errors.
    Vector<T> principalModeVector(int k, float factor) const;
    // The eigenvectors as rows of a square matrix (full form: d x d). After
    // the reduced form (n x d, n < d) the conversion raises SizeError.
    SquareMatrix<T> getEigenVectors() const;

private:
    // UsageError "Empty shape set" for an empty set.
    void requireShapes(const char* where) const;
    // UsageError unless a run has succeeded.
    void requireResults(const char* where) const;
    // A detached clone of shape 0 with the given coordinates.
    Shape<T>* shapeFrom(const Vector<T>& coordinates) const;
    // The coordinates of the mode shape, refusing with the signature where.
    Vector<T> modeVector(int k, float factor, const char* where) const;

    ShapeSet<T> shapeSet;
    Vector<T> meanVector;
    // The mean of the vectors centred on meanVector, which they are taken
    // less of as well: zero but for the rounding of the mean.
    Vector<T> centringResidual;
    Vector<T> eigenvalueVector;
    std::unique_ptr<Matrix<T>> eigenvectorMatrix;
};

#endif
