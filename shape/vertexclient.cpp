/*
 * Keeps one counted reference per client on a shared VertexServer. The constructors and setServer
 * take a reference and release drops one. detach trades a shared server for a private copy before
 * a change.
 */
#include "shape/vertexclient.h"

template <typename T>
VertexClient<T>::VertexClient() : server(nullptr) {}

template <typename T>
VertexClient<T>::VertexClient(int space, int size, int capacity, int growth)
    : server(new VertexServer<T>(space, size, capacity, growth)) {
    server->ref();
}

template <typename T>
VertexClient<T>::VertexClient(const VertexClient<T>& other) : server(other.server) {
    if (server) server->ref();
}

template <typename T>
VertexClient<T>& VertexClient<T>::operator=(const VertexClient<T>& other) {
    assign(other);
    return *this;
}

template <typename T>
void VertexClient<T>::assign(const VertexClient<T>& other) {
    if (&other == this) return;
    if (other.server)
        setServer(*other.server);
    else
        release();
}

template <typename T>
VertexClient<T>::~VertexClient() {
    release();
}

template <typename T>
void VertexClient<T>::detach() {
    // A count of 1 or less means no other client sees this server, so no copy is needed.
    if (!server || server->getRefs() <= 1) return;
    // Copy before letting go, so that a failed copy leaves the client as it was.
    VertexServer<T>* copy = new VertexServer<T>(*server);
    // The old reference goes only once the copy exists, and the copy then gets its first
    // reference, as a new server does.
    server->deref();
    server = copy;
    server->ref();
}

template <typename T>
void VertexClient<T>::setServer(VertexServer<T>& s) {
    if (server == &s) return;
    s.ref();
    release();
    server = &s;
}

template <typename T>
void VertexClient<T>::release() {
    if (server) server->deref();
    // Nulled so that a later release, such as the destructor's after assign, drops nothing twice.
    server = nullptr;
}

template <typename T>
void VertexClient<T>::print(const std::string& title, std::ostream& os) const {
    if (!title.empty()) os << title << std::endl;
    if (server)
        server->print(" Server:", os);
    else
        os << " Server: (nil)" << std::endl;
}

#define SHAPEKIT_INSTANTIATE(T) template class VertexClient<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
