// The shape-set members that gather, average and match stacked shapes.

#include "geometry/vertices.h"
#include "shape/shapeset.h"
#include "stack/vertexstack.h"

template <typename T>
VertexStack<T> ShapeSet<T>::asVertexStack() const {
    VertexStack<T> stack;
    const int n = getNumShapes();
    for (int i = 0; i < n; ++i) {
        const Shape<T>* shape = shapes[i];
        if (shape == nullptr) continue;
        if (shape->isComposite())
            stack.append(dynamic_cast<const VertexStack<T>&>(*shape));
        else
            stack.insert(static_cast<unsigned int>(stack.getHeight()), dynamic_cast<const Vertices<T>&>(*shape));
        // Attached shapes follow their owner.
        if (shape->hasExtensions()) stack.append(shape->getExtensions()->asVertexStack());
    }
    return stack;
}

#define SHAPEKIT_INSTANTIATE(T) template VertexStack<T> ShapeSet<T>::asVertexStack() const;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
