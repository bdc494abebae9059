#ifndef SHAPEKIT_APP_INPUTSHAPES_H
#define SHAPEKIT_APP_INPUTSHAPES_H

// What the command asks of the shapes it loads: each must have coordinates,
// and each must be laid out as the first one is, so that the analysis pairs
// every coordinate with its like.

#include <memory>
#include <string>

#include "shape/shape.h"
#include "shape/shapeset.h"
#include "shape/shapetext.h"
#include "stack/vertexstack.h"
#include "support/exception.h"
#include "support/usageerror.h"

namespace inputshapes {

// The name of a kind, by its type number, in the texts below.
inline const char* kindName(int type) {
    static const char* const names[] = {"closed curve",     "open curve",       "closed curve stack",
                                        "open curve stack", "closed quad mesh", "open quad mesh",
                                        "point set",        "vertex stack",     "triangle mesh"};
    return type >= 0 && type <= 8 ? names[type] : "unknown kind";
}

// The first way in which shape differs from first, checked in this order:
// kind ("kind 7 (vertex stack) against 6 (point set)"), space dimension
// ("space dimension 2 against 3"), vertex count ("39 vertices against 40")
// and, for stacks and quad meshes, the number of levels ("3 levels against
// 2") and each level's vertex count ("level 1 has 3 vertices against 4").
// Empty when they agree in all of these. Reads counts only, no coordinate.
inline std::string shapeDifference(const Shape<float>& shape, const Shape<float>& first) {
    const int kind = shape.getShapeType(), firstKind = first.getShapeType();
    if (kind != firstKind)
        return "kind " + std::to_string(kind) + " (" + kindName(kind) + ") against " + std::to_string(firstKind) +
               " (" + kindName(firstKind) + ")";
    if (shape.getSpace() != first.getSpace())
        return "space dimension " + std::to_string(shape.getSpace()) + " against " + std::to_string(first.getSpace());
    if (shape.getNumVertices() != first.getNumVertices())
        return ShapeText::counted(shape.getNumVertices(), "vertex", "vertices") + " against " +
               std::to_string(first.getNumVertices());
    const VertexStack<float>* stack = dynamic_cast<const VertexStack<float>*>(&shape);
    const VertexStack<float>* firstStack = dynamic_cast<const VertexStack<float>*>(&first);
    if (!stack || !firstStack) return "";
    if (stack->getHeight() != firstStack->getHeight())
        return ShapeText::counted(stack->getHeight(), "level", "levels") + " against " +
               std::to_string(firstStack->getHeight());
    for (int l = 0; l < stack->getHeight(); ++l) {
        const int count = (*stack)[l].getNumVertices(), firstCount = (*firstStack)[l].getNumVertices();
        if (count != firstCount)
            return "level " + std::to_string(l) + " has " + ShapeText::counted(count, "vertex", "vertices") +
                   " against " + std::to_string(firstCount);
    }
    return "";
}

// UsageError "The shape has no coordinates" for a shape without vertices or
// of space dimension 0: the analysis has nothing to work on.
inline void requireCoordinates(const Shape<float>& shape) {
    if (shape.getNumVertices() == 0 || shape.getSpace() == 0)
        throwError<UsageError>("void requireCoordinates(const Shape<float>&)", "The shape has no coordinates");
}

// Refuses shape, which differs from first (shapeDifference), with the error
// that the mean of the two raises, as the analysis would: the refusal of
// mixed kinds, then the kinds' refusals to add shapes of another size.
// Where the mean takes them (stacks whose levels differ while they hold as
// many vertices in all), UsageError "Shapes in this set do not have the same
// levels". Only a refused shape costs the mean.
[[noreturn]] inline void refuseUnlike(Shape<float>& shape, Shape<float>& first) {
    ShapeSet<float> pair;
    pair.addShape(&first, false);
    pair.addShape(&shape, false);
    const std::unique_ptr<Shape<float>> mean(pair.average());
    throwError<UsageError>("void refuseUnlike(Shape<float>&,Shape<float>&)",
                           "Shapes in this set do not have the same levels");
}

}  // namespace inputshapes

#endif
